/*
 * Checks the channel that carries picked paths from a sender to a receiver, and the functions that
 * build pick requests. A poll yields a path list, a sign that nothing has come yet, or a sign that
 * the sender is gone. The channel takes one answer; an empty list counts as one, which keeps it
 * apart from a sender dropped unsent.
 */
#include "zorva/ui/pick/request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zorva::ui {
namespace {

using namespace std::chrono_literals;

bool waiting(const PathReceiver::Polled& p) { return std::holds_alternative<PathReceiver::Waiting>(p); }
bool gone(const PathReceiver::Polled& p) { return std::holds_alternative<PathReceiver::Gone>(p); }

TEST(PathChannel, OneAnswerThenTheEnd) {
    auto [sender, receiver] = path_channel();
    EXPECT_TRUE(waiting(receiver.poll()));
    EXPECT_TRUE(sender.send({"/a b", "/c"}));
    // The refused second list does not disturb the first, which is still there to be taken.
    EXPECT_FALSE(sender.send({"/again"}));
    EXPECT_EQ(std::get<PathList>(receiver.poll()), (PathList{"/a b", "/c"}));
    // Taken, the sender still there: nothing more comes, but the channel did not end yet.
    EXPECT_TRUE(waiting(receiver.poll()));
    { auto ended = std::move(sender); }
    // The sender was moved into a variable of its own block and destroyed at the closing brace.
    EXPECT_TRUE(gone(receiver.poll()));
}

TEST(PathChannel, AnEmptyListIsAnAnswer) {
    auto [sender, receiver] = path_channel();
    sender.send({});
    EXPECT_EQ(std::get<PathList>(receiver.poll()), PathList{});
}

TEST(PathChannel, ASenderDroppedUnsentEndsTheChannel) {
    auto [sender, receiver] = path_channel();
    // The thread's closure owns the sender, so the sender dies with it after about 20 ms, well
    // inside the 10 s wait.
    std::thread([s = std::move(sender)] { std::this_thread::sleep_for(20ms); }).detach();
    EXPECT_TRUE(gone(receiver.wait_for(10s)));
}

TEST(PathChannel, AnswersAcrossThreadsAndToAGoneReceiver) {
    auto [sender, receiver] = path_channel();
    std::thread answering([s = std::move(sender)]() mutable { s.send({"/x"}); });
    EXPECT_EQ(std::get<PathList>(receiver.wait_for(10s)), PathList{"/x"});
    answering.join();

    auto [late, dropped] = path_channel();
    { auto gone_receiver = std::move(dropped); }
    EXPECT_FALSE(late.send({"/y"}));
}

TEST(PickRequests, MakeTheirKinds) {
    const auto files = PickRequest::files(std::nullopt, "Photos", {"jpg"});
    EXPECT_EQ(files.kind, PickRequest::Kind::files);
    EXPECT_FALSE(files.title);
    const auto save = PickRequest::save("Print", "sheet.pdf", "PDF", {"pdf"});
    EXPECT_EQ(save.kind, PickRequest::Kind::save);
    EXPECT_EQ(save.file_name, "sheet.pdf");
    EXPECT_EQ(save.filter_name, "PDF");
    const auto folder = PickRequest::folder("Where");
    EXPECT_EQ(folder.kind, PickRequest::Kind::folder);
    EXPECT_FALSE(folder.filter_name);
    EXPECT_EQ(PickRequest::file("Logo", "Images", {"png"}).kind, PickRequest::Kind::file);
}

}  // namespace
}  // namespace zorva::ui
