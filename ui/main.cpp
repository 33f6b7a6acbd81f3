// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "ui/main_window.h"

namespace {

// Without a display, or with a window system whose plugin is not installed,
// the toolkit gives up inside QApplication's constructor with a fatal message
// and abort(), which leaves a core dump for what is only a failure to start.
// While the application is being made, its messages are printed as usual and
// a fatal one ends the program with status 1.
void StartupMessage(QtMsgType type, const QMessageLogContext& context,
                    const QString& message) {
  std::fprintf(stderr, "%s\n",
               qPrintable(qFormatLogMessage(type, context, message)));
  if (type == QtFatalMsg) {
    std::fputs("quindle: the window cannot be opened.\n", stderr);
    std::_Exit(EXIT_FAILURE);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  qInstallMessageHandler(StartupMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  // The id of the desktop entry and the AppStream metadata: docks match the
  // window to its launcher and icon by it (Wayland app id, X11 WM_CLASS).
  QGuiApplication::setDesktopFileName(QStringLiteral(QUINDLE_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/quindle.ico")));
  MainWindow window;
  window.show();
  return QApplication::exec();
}
