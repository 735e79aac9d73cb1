#pragma once
// Failures the system reported, in the user's words. The engine's and the platform's texts
// carry the system's own ("…: Permission denied (os error 13)", "exit status: 3"), which the
// log keeps; what the window shows says why in plain words and what the user can do.

#include <optional>
#include <string>
#include <string_view>

namespace zorva::ui::texts {

// Why it failed, a clause that reads after a colon ("the disk is full"), and what the user can
// do about it, a sentence ("Free some space on the disk, then try again."); both translated.
struct SystemWords {
    std::string why;
    std::string remedy;
};

// The words for a system error number; none: a failure the system gave no number for.
SystemWords system_words(std::optional<int> err);

// Whether the text reads as a system call: it holds "os error", "errno" or "exit status".
bool reads_as_system_call(std::string_view text);

// Whether the text holds the system's words: those above, or the system's description of an
// error number after the path it failed on (": No such file or directory").
bool holds_system_error(std::string_view text);

// The number of the last "(os error N)" the text holds, else of the first description.
std::optional<int> system_error_number(std::string_view text);

// The text as the window shows it: without the command channel's "invalid parameters for
// `{id}`: ", and with each system error it reports put in words: "{description} (os error N)"
// and ": {description}" become the error's why, "({description})" its why in parentheses (a
// missing file's is dropped: the words before it say what is missing), an "exit status: N"
// and an "errno N" the program's or the system's refusal. The rest stays as it is.
std::string in_words(std::string_view text);

// A command's failure as the user reads it. When its message holds a system error (other than
// in parentheses): "{action} didn't work for “{name}”: {why}. {remedy}" (without a name:
// "{action} didn't work: …"), the action being the command's label; otherwise the message in
// words, led by “{name}” when it does not name it already.
std::string failure_for_user(std::string_view action, std::optional<std::string> name, std::string_view message);

}  // namespace zorva::ui::texts
