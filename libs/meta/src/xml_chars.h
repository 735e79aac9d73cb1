#pragma once
// The characters XML counts as white space, for the tokenizer and the text decoding.

namespace zorva::meta::xml::detail {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace zorva::meta::xml::detail
