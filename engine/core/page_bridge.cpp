/*
 * Plays the host page for tests: reads come from `window`, calls take scripted results from
 * `answers`, and each read, write, call and attribute change is logged before it takes effect. The
 * four call variants all go through `record`, so they share one log and one answer queue per
 * function name. Answers must be queued with `answer` before the call that should receive them.
 */
#include "engine/core/page_bridge.h"

#include <utility>

namespace engine {

PageValue RecordingPageBridge::read(std::string_view member) {
  reads.emplace_back(member);
  // A lookup with find leaves `window` unchanged when the member is absent.
  const auto it = window.find(member);
  return it == window.end() ? PageValue{} : it->second;
}

void RecordingPageBridge::write(std::string_view member, const PageValue& value) {
  // Logged ahead of the kind check, so a refused `other` still appears in `writes` while `window`
  // keeps its old value.
  writes.emplace_back(std::string(member), value);
  // As on the page: an "anything else" cannot be written from the game's side.
  if (value.kind == PageValue::Kind::other) return;
  window.insert_or_assign(std::string(member), value);
}

std::optional<std::string> RecordingPageBridge::record(std::string_view function, PageValue argument) {
  calls.push_back({std::string(function), std::move(argument)});
  const auto it = answers.find(function);
  // Answers are used up in order: with two queued, a third call gets nullopt. A queued nullopt
  // looks the same to the caller but takes up a turn.
  if (it == answers.end() || it->second.empty()) return std::nullopt;
  std::optional<std::string> result = std::move(it->second.front());
  it->second.pop_front();
  return result;
}

std::optional<std::string> RecordingPageBridge::call(std::string_view function) {
  return record(function, PageValue{});
}

std::optional<std::string> RecordingPageBridge::call_text(std::string_view function,
                                                          std::string_view argument) {
  return record(function, PageValue::of(argument));
}

std::optional<std::string> RecordingPageBridge::call_flag(std::string_view function, bool argument) {
  return record(function, PageValue::of(argument));
}

std::optional<std::string> RecordingPageBridge::call_number(std::string_view function, double argument) {
  return record(function, PageValue::of(argument));
}

void RecordingPageBridge::set_body_attribute(std::string_view name, std::string_view value) {
  attribute_log.emplace_back(std::string(name), std::string(value));
  body.insert_or_assign(std::string(name), std::string(value));
}

void RecordingPageBridge::answer(std::string_view function, std::optional<std::string> result) {
  auto it = answers.find(function);
  if (it == answers.end())
    it = answers.emplace(std::string(function), std::deque<std::optional<std::string>>{}).first;
  it->second.push_back(std::move(result));
}

std::vector<PageValue> RecordingPageBridge::calls_of(std::string_view function) const {
  std::vector<PageValue> out;
  for (const Call& c : calls) {
    // A call without an argument adds a missing value, so the result's size is the number of
    // calls.
    if (c.function == function) out.push_back(c.argument);
  }
  return out;
}

std::optional<std::string> RecordingPageBridge::attribute(std::string_view name) const {
  const auto it = body.find(name);
  if (it == body.end()) return std::nullopt;
  return it->second;
}

}  // namespace engine
