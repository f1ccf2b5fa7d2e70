#pragma once

#include <QObject>
#include <QtGlobal>

class QWidget;

namespace qk {

enum class QkDensity { standard = 0, compact = 1 };

// Row sizes of the dense tables, in logical pixels.
struct QkDensitySizes {
  double quoteRowHeight;
  double rowHeight;
  double headerHeight;
  double controlHeight;  // 32 / 28; kept for completeness
  double textSize;       // 13 / 12; kept for completeness

  static const QkDensitySizes& standard();
  static const QkDensitySizes& compact();
  bool operator==(const QkDensitySizes&) const = default;
};
size_t qHash(const QkDensitySizes& s, size_t seed = 0);

// Carries a density to every widget below the widget it is attached to.
class QkDensityScope : public QObject {
  Q_OBJECT
 public:
  static QkDensityScope* install(QWidget* widget, QkDensity density);
  static QkDensityScope* nearest(const QWidget* place);
  // The density of the nearest scope; standard below none.
  static QkDensity of(const QWidget* place);
  static const QkDensitySizes& sizesOf(const QWidget* place);

  QkDensity density() const { return _density; }
  // Tells the widgets below (densityChanged, new geometry) only on a real change.
  void setDensity(QkDensity density);
  QWidget* widget() const;

 signals:
  void densityChanged(qk::QkDensity density);

 private:
  QkDensityScope(QWidget* widget, QkDensity density);
  QkDensity _density;
};

}  // namespace qk
