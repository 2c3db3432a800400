// The page bridge of the web build: reads and writes members of the page's `window`, calls its
// functions and sets attributes on its body, through small JS functions that pass UTF-8 strings and
// numbers only. Nothing is ever built into script text and evaluated.
#pragma once

#include <cstddef>

#include "engine/core/page_bridge.h"

namespace engine {

class WebPageBridge final : public PageBridge {
 public:
  // Texts longer than this (in UTF-8 bytes) read as "anything else": no page member the game uses
  // comes near it, and a runaway one must not eat the heap.
  static constexpr size_t MAX_TEXT_BYTES = 4u * 1024u * 1024u;

  WebPageBridge();
  bool has_page() const override;
  PageValue read(std::string_view member) override;
  void write(std::string_view member, const PageValue& value) override;
  std::optional<std::string> call(std::string_view function) override;
  std::optional<std::string> call_text(std::string_view function, std::string_view argument) override;
  std::optional<std::string> call_flag(std::string_view function, bool argument) override;
  std::optional<std::string> call_number(std::string_view function, double argument) override;
  void set_body_attribute(std::string_view name, std::string_view value) override;
};

}  // namespace engine
