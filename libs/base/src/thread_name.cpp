#include "zorva/base/thread_name.h"

#include <pthread.h>

namespace zorva::base {
namespace {

thread_local std::string current_name;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view os_thread_name(std::string_view full_name) {
  if (full_name.size() <= os_thread_name_max) return full_name;
  std::size_t cut = os_thread_name_max;
  // The byte at `cut` is the first one dropped; when it continues a sequence,
  // that sequence's start has to go too.
  while (cut > 0 && is_continuation(full_name[cut])) --cut;
  return full_name.substr(0, cut);
}

void set_current_thread_name(std::string_view full_name) {
  current_name.assign(full_name);
  const std::string os_name(os_thread_name(full_name));
  // Failure only loses the name in system tools; log lines keep the full one.
  (void)pthread_setname_np(pthread_self(), os_name.c_str());
}

std::string_view current_thread_name() { return current_name; }

ThreadNames current_thread_names() {
  char os[64] = {};
  if (pthread_getname_np(pthread_self(), os, sizeof os) != 0) os[0] = '\0';
  return {current_name, os};
}

void restore_thread_names(const ThreadNames& names) {
  current_name = names.full;
  (void)pthread_setname_np(pthread_self(), names.os.c_str());
}

}  // namespace zorva::base
