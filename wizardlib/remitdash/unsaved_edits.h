#pragma once
#include <functional>
#include <string>

namespace wizard {

// What one half of the dashboard holds that the user changed and did not save, and the
// question before it goes (the window closes, a new agreement, another row): save it (Ja),
// drop it (Nei) or stay as it is (Avbryt). Without a screen a script answers it as any box.
class UnsavedEdits {
 public:
  // what: the agreement in the question's words ("kommunikasjonsavtalen").
  explicit UnsavedEdits(std::string what) : m_what(std::move(what)) {}

  // The user changed a field.
  void MarkChanged() { m_changed = true; }
  // What is shown is as stored: loaded, saved, emptied.
  void Clean() { m_changed = false; }
  bool HasChanges() const { return m_changed; }

  // Whether what is shown may go. Without changes it may; with changes the user is asked,
  // Ja first: Ja saves (save's result decides), Nei drops the changes, Avbryt keeps them.
  bool MayLeave(const std::function<bool()>& save);

  // The question, as the user reads it.
  std::string Question() const;

 private:
  std::string m_what;
  bool m_changed = false;
};

}  // namespace wizard
