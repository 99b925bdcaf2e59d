#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "frontend/qt/qt_desktop.h"
#include "platform/ui/desktop.h"

namespace frontend::qt {

// A form of the kind under test shown on a Qt desktop installed for the test's length, and
// a way to find the widgets its window made for the controls, by object name.
template <class FormT, class DesktopT = QtDesktop>
class FormViewTest : public ::testing::Test {
 protected:
  std::shared_ptr<DesktopT> desktop = std::make_shared<DesktopT>();
  platform::ui::ScopedDesktop scope{desktop};
  FormT form;

  template <class T>
  T* Child(const QString& name) {
    FormWindow* window = desktop->WindowOf(form);
    return window != nullptr ? window->findChild<T*>(name) : nullptr;
  }
  template <class T>
  T* Child(const char* name) {
    return Child<T>(QString::fromLatin1(name));
  }
};

}  // namespace frontend::qt
