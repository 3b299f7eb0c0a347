// The program icon.
#include "icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tessel::gui {

namespace {

QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn on the 64-unit grid of the SVG.
  painter.scale(size / 64.0, size / 64.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1d, 0x35, 0x57));
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 8, 8);
  const QColor dark(0x45, 0x7b, 0x9d);
  const QColor light(0xa8, 0xda, 0xdc);
  const QRectF tiles[] = {{8, 8, 22, 22}, {34, 8, 22, 22}, {8, 34, 22, 22}, {34, 34, 22, 22}};
  for (int i = 0; i < 4; ++i) {
    painter.setBrush(i == 0 || i == 3 ? dark : light);
    painter.drawRoundedRect(tiles[i], 3, 3);
  }
  QPainterPath wave;
  const QPointF points[] = {{6, 40},  {14, 40}, {18, 24}, {24, 52}, {30, 18},
                            {36, 46}, {42, 30}, {48, 36}, {58, 36}};
  wave.moveTo(points[0]);
  for (const QPointF& point : points) wave.lineTo(point);
  QPen pen(QColor(0xe6, 0x39, 0x46), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(wave);
  return pixmap;
}

}  // namespace

QIcon TesselIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace tessel::gui
