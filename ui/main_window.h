// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Quindle's one window: eight count fields, Run and Quit, and the four
// result fields that show what the calculation reports.
#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "calc/calculation.h"

class QLineEdit;

class MainWindow : public QWidget, private quindle::ResultSink {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

 private:
  void onRunClicked();
  void onQuitClicked();

  void ReportTransmission(double T) override;
  void ReportConvergence(double convergence) override;
  void ReportDivergence(double I) override;
  void ReportR(double R) override;
  void showPendingConvergence();

  // Twips (1/1440 inch) to pixels at the screen's logical resolution.
  int pixels(int twips) const;

  // Text1 to Text8, in the window's order: UI, UG, IG, UIG, U, I, G, other.
  std::array<QLineEdit*, 8> countFields_{};
  QLineEdit* transmissionField_ = nullptr;  // Text9
  QLineEdit* divergenceField_ = nullptr;    // Text10
  QLineEdit* rField_ = nullptr;             // Text11
  QLineEdit* convergenceField_ = nullptr;   // Text12

  // A slow table reports hundreds of thousands of convergence values within
  // one click, and none can be seen before the run returns: only the last is
  // written into its field, at the end of the fitting.
  std::optional<double> pendingConvergence_;
};
