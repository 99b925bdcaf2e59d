#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/ui/control.h"

namespace platform::ui {

// A tab control, under the name the forms give it: pages in order, each with a caption and the panel it shows. The
// page-changed event is raised whenever the current page changes, by the user or by
// code, with the new page index; selecting the current page again raises nothing.
class FINORA_API C1Tab : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "C1Tab"; }

  // Adds a page at the end and returns its index.
  int32_t AddPage(std::string caption, Control* panel = nullptr);
  int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
  // -1 while there are no pages.
  int32_t CurrentPage() const { return m_current; }
  // A page index outside the pages is refused with error 380.
  void SetCurrentPage(int32_t page);
  const std::string& PageCaption(int32_t page) const;
  Control* PagePanel(int32_t page) const;
  // Tabs may be hidden (a wizard shows its pages without them).
  bool ShowTabs() const { return m_show_tabs; }
  void SetShowTabs(bool show) { m_show_tabs = show; }

  // The user clicks a tab. False when the control is not usable or the tabs are hidden.
  bool ClickTab(int32_t page);

  std::function<void(int32_t page)> OnPageChanged;

  platform::Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<platform::Value>& args) override;

 private:
  struct Page {
    std::string caption;
    Control* panel;
  };
  void CheckPage(int32_t page) const;

  std::vector<Page> m_pages;
  int32_t m_current = -1;
  bool m_show_tabs = true;
};

}  // namespace platform::ui
