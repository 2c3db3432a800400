/*
 * Copies argv into owned strings, answers exact and prefix lookups on them, and keeps the value
 * after "--feed=" out of printed text and, on request, out of memory. Printing goes through
 * describe, which redacts one argument at a time; scrubbing rewrites either a list of strings or
 * argv itself. Because the constructor copies, scrubbing one leaves the other untouched, so each
 * needs its own call.
 */
#include "engine/core/app_args.h"

#include <cstring>

namespace engine {

namespace {
const char kFeed[] = "--feed=";
}

AppArgs::AppArgs(int argc, const char* const* argv) {
  if (argv == nullptr) return;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr) args_.emplace_back(argv[i]);
  }
}

bool AppArgs::has(const std::string& flag) const {
  for (const std::string& a : args_) {
    if (a == flag) return true;
  }
  return false;
}

std::optional<std::string> AppArgs::value(const std::string& prefix) const {
  if (prefix.empty()) return std::nullopt;
  for (const std::string& a : args_) {
    // An argument shorter than the prefix simply fails to match, and one equal to it yields an
    // empty string rather than nullopt.
    if (a.compare(0, prefix.size(), prefix) == 0) return a.substr(prefix.size());
  }
  return std::nullopt;
}

std::string redact_argument(const std::string& arg) {
  if (arg.compare(0, sizeof(kFeed) - 1, kFeed) == 0) return std::string(kFeed) + "<hidden>";
  return arg;
}

std::string AppArgs::describe() const {
  std::string out;
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i > 0) out += ' ';
    // One diagnostic line: control characters inside an argument are shown as '?'.
    for (char c : redact_argument(args_[i])) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  }
  return out;
}

void AppArgs::scrub_secrets() { scrub_secret_arguments(args_); }

void scrub_secret_arguments(std::vector<std::string>& args) {
  // sizeof counts the terminating zero, so subtracting 1 leaves the 7 characters of the prefix.
  constexpr size_t prefix = sizeof(kFeed) - 1;
  for (std::string& a : args) {
    if (a.compare(0, prefix, kFeed) != 0) continue;
    // Through a volatile pointer, so the stores are not left out as dead before the shrink.
    volatile char* p = a.data();
    for (size_t i = prefix; i < a.size(); ++i) p[i] = 0;
    a.resize(prefix);
  }
}

void scrub_secret_arguments(int argc, char** argv) {
  if (argv == nullptr) return;
  constexpr size_t prefix = sizeof(kFeed) - 1;
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    if (a == nullptr || std::strncmp(a, kFeed, prefix) != 0) continue;
    // Measured before the loop, since the first zero written would end the string.
    const size_t n = std::strlen(a + prefix);
    volatile char* p = a + prefix;
    for (size_t k = 0; k < n; ++k) p[k] = 0;
  }
}

void print_arguments(const AppArgs& args, std::FILE* out) {
  if (out == nullptr) return;
  std::fprintf(out, "ARGS %s\n", args.describe().c_str());
  std::fflush(out);
}

}  // namespace engine
