/*
 * Checks that the output sinks agree. The hasher is tried against known FNV values and with split
 * input, then one record goes through the text buffer, a temporary file and the hasher, and all
 * three must match. The last test provokes a write error on a pipe.
 */
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sample_records.h"

namespace zj = zorva::json;

TEST(Fnv, PublishedVectors) {
    struct Case {
        const char* input;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const auto& c : cases) {
        zj::Fnv fnv;
        fnv.write(c.input);
        EXPECT_EQ(fnv.finish(), c.hash) << c.input;
    }
}

TEST(Fnv, ChunkingDoesNotChangeTheHash) {
    zj::Fnv whole, pieces;
    whole.write("foobar");
    pieces.write("foo");
    // An empty write must leave the hash state alone.
    pieces.write("");
    pieces.write("bar");
    EXPECT_EQ(whole.finish(), pieces.finish());
}

TEST(Sinks, BufferFileAndHasherSeeTheSameBytes) {
    sample::Doc doc;
    doc.spots = {{0.25, 0.5, 2.0f, {1, -1}, {1, 2, 3}}};
    doc.eyes = {{0.1, 0.2, true, "left"}};
    doc.disabled = {"light", "tab\there"};

    const std::string text = zj::to_text(doc);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        zj::FdSink sink(fileno(file));
        // write_to_file and flush return something truthy on error, so false means success.
        EXPECT_FALSE(zj::write_to_file(sink, doc));
        EXPECT_FALSE(sink.flush());
    }
    // The sink wrote through the descriptor and left the shared file offset at the end, so reading
    // has to start over.
    std::rewind(file);
    // The 16 spare bytes let surplus output show up; a buffer of the exact size would cut it off
    // and still compare equal.
    std::string from_file(text.size() + 16, '\0');
    from_file.resize(std::fread(from_file.data(), 1, from_file.size(), file));
    std::fclose(file);
    EXPECT_EQ(from_file, text);

    zj::Fnv over_text;
    over_text.write(text);
    EXPECT_EQ(zj::fnv_hash(doc), over_text.finish());
}

TEST(Sinks, FileErrorIsReported) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads: writing fails with EPIPE
    // With the default action the signal would end the test process before the write could return
    // EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    zj::FdSink sink(fds[1]);
    sink.write(std::string(zj::FdSink::BUFFER_SIZE + 10, 'x'));
    EXPECT_TRUE(sink.flush());
    close(fds[1]);
}
