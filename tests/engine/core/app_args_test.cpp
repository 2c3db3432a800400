/*
 * Checks how the command line is split into arguments, looked up and printed, and how an exit
 * request becomes a process code. Lookups work on what follows the program name, and printing goes
 * through redaction, so the feed key must not reach a log.
 */
#include "engine/core/app_args.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace engine {
namespace {

TEST(AppArgs, EverythingAfterTheProgramNameIsAUserArgument) {
  // Of five entries the program name and the null are dropped, which leaves three.
  const char* argv[] = {"city", "--verify", "--paint=3", nullptr, "--feed=abcdef0123"};
  const AppArgs args(5, argv);
  ASSERT_EQ(args.user_args().size(), 3u);
  EXPECT_EQ(args.user_args()[0], "--verify");
  EXPECT_TRUE(args.has("--verify"));
  EXPECT_FALSE(args.has("--verif"));
  EXPECT_EQ(args.value("--paint="), "3");
  EXPECT_EQ(args.value("--feed="), "abcdef0123");
  EXPECT_FALSE(args.value("--sample").has_value());
  EXPECT_FALSE(args.value("").has_value());
  EXPECT_TRUE(AppArgs(0, nullptr).user_args().empty());
  EXPECT_TRUE(AppArgs(1, argv).user_args().empty());
}

TEST(AppArgs, PrintingHidesTheFeedKey) {
  const struct {
    const char* in;
    // The prefix with its equals sign decides, so "--feedback" stays as it is and an empty key is
    // hidden too.
    const char* out;
  } cases[] = {{"--feed=0123456789abcdef", "--feed=<hidden>"}, {"--feed=", "--feed=<hidden>"},
               {"--feedback", "--feedback"}, {"--paint=2", "--paint=2"}, {"feed=1", "feed=1"}};
  for (const auto& c : cases) EXPECT_EQ(redact_argument(c.in), c.out);

  const AppArgs args(std::vector<std::string>{"--arrival", "--feed=secretkey", "a\nb"});
  // The line break becomes a question mark, which keeps the output on one line.
  EXPECT_EQ(args.describe(), "--arrival --feed=<hidden> a?b");

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  print_arguments(args, f);
  std::rewind(f);
  char buf[256] = {};
  const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  const std::string printed(buf, n);
  EXPECT_EQ(printed, "ARGS --arrival --feed=<hidden> a?b\n");
  EXPECT_EQ(printed.find("secret"), std::string::npos);
  print_arguments(args, nullptr);  // no stream: nothing, no crash
}

TEST(ExitRequest, FirstCodeIsKept) {
  ExitRequest e;
  EXPECT_FALSE(e.requested());
  e.request(3);
  e.request(0);
  EXPECT_TRUE(e.requested());
  EXPECT_EQ(e.code(), 3);
  const struct {
    int code, process;
  } cases[] = {{0, 0}, {8, 8}, {-1, 1}, {300, 255}};
  // Codes are held to 0 to 255, and a negative one becomes 1 so that it still reads as failure.
  for (const auto& c : cases) {
    ExitRequest r;
    r.request(c.code);
    EXPECT_EQ(r.process_code(), c.process);
  }
}

}  // namespace
}  // namespace engine
