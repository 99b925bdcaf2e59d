/*
 * Routes late-bound reads and writes of a label's caption and four integer properties to its
 * fields and passes every other member to the Control base.
 */
#include "platform/ui/label.h"

#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/core/utf8.h"

namespace platform::ui {

Value Label::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  const bool put = kind == com::InvokeKind::Put;
  if (com::MemberIs(member, com::members::control::kCaption)) {
    if (!put) return m_caption;
    SetCaption(com::PutArg(args).ToText());
    return {};
  }
  // The member-pointer table lets one get/put path serve all four integers.
  struct Number {
    std::string_view name;
    int32_t Label::*field;
  };
  for (const Number& n : {Number{"ForeColor", &Label::m_fore_color}, Number{"BackColor", &Label::m_back_color},
                          Number{"BackStyle", &Label::m_back_style}, Number{"Alignment", &Label::m_alignment}}) {
    if (!com::MemberIs(member, n.name)) continue;
    if (!put) return this->*n.field;
    // The put value is the last argument, stored as an integer without range checks.
    this->*n.field = com::ArgLong(args, args.size() - 1);
    return {};
  }
  return Control::Invoke(member, kind, args);
}

}  // namespace platform::ui
