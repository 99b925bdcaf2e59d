/*
 * Declares a caption-showing control whose colours, background style and alignment are plain
 * integers stored by unchecked setters, with a font edited in place. Invoke exposes the caption
 * and those integers to late-bound callers, and other members go to the Control base.
 */
#pragma once
#include <cstdint>
#include <string>

#include "platform/core/export.h"
#include "platform/ui/appearance.h"
#include "platform/ui/control.h"

namespace platform::ui {

// A text the user reads; the forms also use labels for status and warnings.
class FINORA_API Label : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "Label"; }

  const std::string& Caption() const { return m_caption; }
  void SetCaption(std::string caption) { m_caption = std::move(caption); }
  int32_t ForeColor() const { return m_fore_color; }
  void SetForeColor(int32_t color) { m_fore_color = color; }
  int32_t BackColor() const { return m_back_color; }
  void SetBackColor(int32_t color) { m_back_color = color; }
  int32_t BackStyle() const { return m_back_style; }
  void SetBackStyle(int32_t style) { m_back_style = style; }
  int32_t Alignment() const { return m_alignment; }
  void SetAlignment(int32_t alignment) { m_alignment = alignment; }
  // Returns a reference, so callers change the label's font in place rather than setting a new
  // one.
  ui::Font& Font() { return m_font; }
  const ui::Font& Font() const { return m_font; }

  // Late-bound: Caption, ForeColor, BackColor, BackStyle, Alignment, and the base's.
  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;

 private:
  std::string m_caption;
  // The defaults come from the appearance constants; nothing checks later values against them.
  int32_t m_fore_color = vbWindowText;
  int32_t m_back_color = vbButtonFace;
  int32_t m_back_style = vbOpaque;
  int32_t m_alignment = vbLeftJustify;
  ui::Font m_font;
};

}  // namespace platform::ui
