// The main window of a test, closed as the program closes it: the device
// session ends before the window goes (CTARNBackupRestoreApp::Run), so
// that the handles the session holds are released and the device sees
// the disconnect.
//
//   TestMainWindow w = MakeTestMainWindow(texts, libraries);
//   ASSERT_TRUE(w->Open());
#pragma once

#include <memory>
#include <utility>

#include "keeper/ui/main_dlg.h"

namespace keeper::testing_ui {

struct CloseMainWindow {
  void operator()(CTARNBackupRestoreDlg* window) const {
    window->logic().CloseConnection();
    std::default_delete<CTARNBackupRestoreDlg>()(window);
  }
};

using TestMainWindow = std::unique_ptr<CTARNBackupRestoreDlg, CloseMainWindow>;

template <typename... Args>
TestMainWindow MakeTestMainWindow(Args&&... args) {
  return TestMainWindow(
      std::make_unique<CTARNBackupRestoreDlg>(std::forward<Args>(args)...)
          .release());
}

}  // namespace keeper::testing_ui
