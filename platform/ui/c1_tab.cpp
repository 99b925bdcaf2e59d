/*
 * Keeps a tab control's pages as caption and panel pairs, and shows only the current page's panel.
 * AddPage appends a page and makes the first one current without an event. SetCurrentPage checks
 * the index, sets each panel's visibility, then tells the desktop and then OnPageChanged. ClickTab
 * is the user's path and is gated by usability and the tabs being shown, while Invoke exposes the
 * current tab and the tab count before falling back to the base.
 */
#include "platform/ui/c1_tab.h"

#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/ui/desktop.h"
#include "platform/ui/form.h"

namespace platform::ui {

// The panel may be null, giving a page with only a caption. Setting the container makes a hidden
// or disabled tab control leave the panel unusable.
int32_t C1Tab::AddPage(std::string caption, Control* panel) {
  m_pages.push_back({std::move(caption), panel});
  if (m_current < 0) m_current = 0;  // the first page shows without an event
  if (panel) {
    panel->SetContainer(this);
    // Only the current page's panel shows: the first page added (index 0, current 0) is visible,
    // while a second (index 1) starts hidden.
    panel->SetVisible(PageCount() - 1 == m_current);
  }
  return PageCount() - 1;
}

void C1Tab::CheckPage(int32_t page) const {
  if (page < 0 || page >= PageCount())
    throw ComError(kErrInvalidPropertyValue, "Invalid property value");
}

void C1Tab::SetCurrentPage(int32_t page) {
  CheckPage(page);
  // Reselecting the current page returns here, so no visibility change, notice or event happens.
  if (page == m_current) return;
  m_current = page;
  for (int32_t i = 0; i < PageCount(); ++i) {
    if (m_pages[i].panel) m_pages[i].panel->SetVisible(i == page);
  }
  // The desktop is told before the handler runs, so if the handler changes the page again, that
  // notice follows this one.
  GetDesktop().PageChanged(Parent(), Name(), page, m_pages[page].caption);
  if (OnPageChanged) OnPageChanged(page);
}

const std::string& C1Tab::PageCaption(int32_t page) const {
  CheckPage(page);
  return m_pages[page].caption;
}

Control* C1Tab::PagePanel(int32_t page) const {
  CheckPage(page);
  return m_pages[page].panel;
}

bool C1Tab::ClickTab(int32_t page) {
  // The range is checked here so that a click outside the pages returns false instead of throwing
  // as SetCurrentPage would.
  if (!Usable() || !m_show_tabs || page < 0 || page >= PageCount()) return false;
  SetCurrentPage(page);
  return true;
}

platform::Value C1Tab::Invoke(std::string_view member, com::InvokeKind kind, std::vector<platform::Value>& args) {
  if (com::MemberIs(member, com::members::control::kCurrTab)) {
    if (kind != com::InvokeKind::Put) return m_current;
    // A put carries the new value as its last argument.
    SetCurrentPage(com::ArgLong(args, args.size() - 1));
    return {};
  }
  // NumTabs can only be read; a put falls through to the base.
  if (com::MemberIs(member, com::members::control::kNumTabs) && kind != com::InvokeKind::Put) return PageCount();
  return Control::Invoke(member, kind, args);
}

}  // namespace platform::ui
