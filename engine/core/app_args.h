// Command-line user arguments, the request to exit with a code, and the diagnostic print of the
// arguments (which never shows the value of the host link's `--feed=` key).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AppArgs {
 public:
  AppArgs() = default;
  // Every argument after the program name is a user argument. Null entries are skipped.
  AppArgs(int argc, const char* const* argv);
  explicit AppArgs(std::vector<std::string> user_args) : args_(std::move(user_args)) {}

  const std::vector<std::string>& user_args() const { return args_; }
  // Whether an argument equals `flag` exactly ("--verify").
  bool has(const std::string& flag) const;
  // The text after the first argument starting with `prefix` ("--paint=" -> "3"), if any.
  std::optional<std::string> value(const std::string& prefix) const;

  // The arguments joined by spaces for a diagnostic line, secrets hidden.
  std::string describe() const;
  // Overwrites the secrets in this copy (see `scrub_secret_arguments`).
  void scrub_secrets();

 private:
  std::vector<std::string> args_;
};

// One argument as it may be printed: "--feed=<anything>" becomes "--feed=<hidden>".
std::string redact_argument(const std::string& arg);
// Overwrites, in place, the value of every "--feed=" argument (the host link's key), leaving
// "--feed=": for the copies of the argument list once the link has taken the key. The argv form
// also clears the process's own command line, which other local processes can read.
void scrub_secret_arguments(std::vector<std::string>& args);
void scrub_secret_arguments(int argc, char** argv);
// Prints "ARGS " followed by the redacted arguments as one line.
void print_arguments(const AppArgs& args, std::FILE* out = stderr);

// A request to end the process with a code. The main loop honours it at the end of the iteration
// in which it was made; the first request's code is kept (it names the first reason to stop).
class ExitRequest {
 public:
  void request(int code) {
    if (!requested_) {
      requested_ = true;
      code_ = code;
    }
  }
  bool requested() const { return requested_; }
  int code() const { return code_; }
  // The code as a process can report it (0 to 255).
  int process_code() const { return code_ < 0 ? 1 : (code_ > 255 ? 255 : code_); }

 private:
  bool requested_ = false;
  int code_ = 0;
};

}  // namespace engine
