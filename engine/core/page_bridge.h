// The page around the web build: members of its `window` object, its functions and the attributes of
// its body. Game code that talks to the host page goes through this interface only. The web backend
// provides the real one; on the desktop there is no page and every call does nothing; tests use the
// recording fake, which holds a scripted window and writes down everything the game asked of it.
//
// Values cross as data, never as script: member and function names are looked up as property keys,
// texts are passed as strings, so nothing a page value holds can run as code in the game's name.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A page value as the game tells them apart. `missing` is undefined or null (or a member that could
// not be read); `other` is anything that is none of the rest (objects, arrays, functions, symbols).
struct PageValue {
  enum class Kind : uint8_t { missing, boolean, number, text, other };
  Kind kind = Kind::missing;
  bool flag = false;
  double number = 0.0;
  std::string text;

  static PageValue none() { return {}; }
  static PageValue of(bool b) { return {Kind::boolean, b, 0.0, {}}; }
  static PageValue of(double n) { return {Kind::number, false, n, {}}; }
  static PageValue of(std::string_view s) { return {Kind::text, false, 0.0, std::string(s)}; }
  static PageValue of(const char* s) { return of(std::string_view(s)); }
  static PageValue anything_else() { return {Kind::other, false, 0.0, {}}; }

  // "exactly true" / "exactly false" as the page contract reads flags: 1, "true" or an object are
  // neither.
  bool is_true() const { return kind == Kind::boolean && flag; }
  bool is_false() const { return kind == Kind::boolean && !flag; }
  bool is_number() const { return kind == Kind::number; }
  bool is_text() const { return kind == Kind::text; }
  bool is_missing() const { return kind == Kind::missing; }
  bool operator==(const PageValue&) const = default;
};

class PageBridge {
 public:
  virtual ~PageBridge() = default;
  // Whether there is a page at all (false on the desktop).
  virtual bool has_page() const = 0;

  // window[member]; a getter that throws reads as missing.
  virtual PageValue read(std::string_view member) = 0;
  // window[member] = value (missing writes undefined, other writes nothing).
  virtual void write(std::string_view member, const PageValue& value) = 0;

  // window[function](...) and its result: the text it returned, or nullopt for anything else (not a
  // function, a throw, a number, undefined, ...).
  virtual std::optional<std::string> call(std::string_view function) = 0;
  virtual std::optional<std::string> call_text(std::string_view function, std::string_view argument) = 0;
  virtual std::optional<std::string> call_flag(std::string_view function, bool argument) = 0;
  virtual std::optional<std::string> call_number(std::string_view function, double argument) = 0;

  // document.body.setAttribute(name, value); a name the page refuses is dropped.
  virtual void set_body_attribute(std::string_view name, std::string_view value) = 0;
};

// The desktop: no page. Reads are missing, calls answer nothing, writes go nowhere.
class DesktopPageBridge final : public PageBridge {
 public:
  bool has_page() const override { return false; }
  PageValue read(std::string_view) override { return {}; }
  void write(std::string_view, const PageValue&) override {}
  std::optional<std::string> call(std::string_view) override { return std::nullopt; }
  std::optional<std::string> call_text(std::string_view, std::string_view) override { return std::nullopt; }
  std::optional<std::string> call_flag(std::string_view, bool) override { return std::nullopt; }
  std::optional<std::string> call_number(std::string_view, double) override { return std::nullopt; }
  void set_body_attribute(std::string_view, std::string_view) override {}
};

// A scripted page for tests: `window` holds the members, `answers` queues the results of each
// function (a function with no queued answer, or an empty queue, answers anything else), and every
// call, write and attribute change is recorded in order.
class RecordingPageBridge final : public PageBridge {
 public:
  struct Call {
    std::string function;
    PageValue argument;  // missing for a call with no argument
    bool operator==(const Call&) const = default;
  };

  std::map<std::string, PageValue, std::less<>> window;
  std::map<std::string, std::deque<std::optional<std::string>>, std::less<>> answers;
  std::map<std::string, std::string, std::less<>> body;  // current attributes
  std::vector<Call> calls;
  std::vector<std::pair<std::string, PageValue>> writes;
  std::vector<std::pair<std::string, std::string>> attribute_log;  // every set, in order
  std::vector<std::string> reads;

  bool has_page() const override { return true; }
  PageValue read(std::string_view member) override;
  void write(std::string_view member, const PageValue& value) override;
  std::optional<std::string> call(std::string_view function) override;
  std::optional<std::string> call_text(std::string_view function, std::string_view argument) override;
  std::optional<std::string> call_flag(std::string_view function, bool argument) override;
  std::optional<std::string> call_number(std::string_view function, double argument) override;
  void set_body_attribute(std::string_view name, std::string_view value) override;

  // Queues one answer for `function`.
  void answer(std::string_view function, std::optional<std::string> result);
  // The calls of one function, in order.
  std::vector<PageValue> calls_of(std::string_view function) const;
  // The attribute's current value; nullopt when it was never set.
  std::optional<std::string> attribute(std::string_view name) const;

 private:
  std::optional<std::string> record(std::string_view function, PageValue argument);
};

}  // namespace engine
