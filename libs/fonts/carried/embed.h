#pragma once
// Puts a file's bytes into the read-only data as the global array `name` (16-byte aligned).
// The file's path and size come from the generated carried_font_files.h.

#include "carried_font_files.h"

#define ZORVA_EMBED_FILE(name, path)                                                  \
  asm(".pushsection .rodata." #name ",\"a\",@progbits\n"                              \
      ".global " #name "\n.type " #name ",@object\n.balign 16\n" #name ":\n"          \
      ".incbin \"" path "\"\n.size " #name ", .-" #name "\n.popsection\n")
