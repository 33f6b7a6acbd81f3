// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "ui/result_field.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// The room a line edit leaves between its contents' edge and its text.
constexpr int kHorizontalMargin = 2;

}  // namespace

QRect ResultField::textRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()
      ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
      .marginsRemoved(textMargins())
      .adjusted(kHorizontalMargin, 0, -kHorizontalMargin, 0);
}

QString ResultField::shownText() const {
  const QString whole = displayText();
  return fontMetrics().elidedText(whole, Qt::ElideRight, textRect().width());
}

void ResultField::paintEvent(QPaintEvent* event) {
  const QString shown = shownText();
  if (hasFocus() || shown == displayText()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  painter.setPen(palette().color(
      isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  // Cut from the start on, so the sign and the leading digits stay.
  painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}
