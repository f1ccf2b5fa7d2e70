#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "qk_ui/components/app_tip.h"

namespace qk {

class QkButton;
class QkTag;
class QkTextView;

// Grey placeholder rows while a list loads: up to `rows` rows of 32, as many
// as the height given allows (at least one).
class QkSkeletonRows : public QWidget {
  Q_OBJECT
 public:
  QkSkeletonRows(int rows, const QString& semanticLabel, QWidget* parent = nullptr);
  static constexpr double kRowHeight = 32;

  int rows() const { return _rows; }
  // The label read by assistive technology, in place.
  void setSemanticLabel(const QString& label) { setAccessibleName(label); }
  // Rows shown for an available height (infinite or NaN: all of them).
  static int rowsFor(int rows, double availableHeight);
  int visibleRows() const;
  // The three bar widths of a row `width` wide.
  static std::array<double, 3> barWidths(double width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _rows;
};

// The message of an empty list, with an optional second line and help tip.
class QkEmptyState : public QWidget {
  Q_OBJECT
 public:
  QkEmptyState(const QString& title, const QString& line = {},
               const std::optional<AppTipSpec>& tip = {}, QWidget* parent = nullptr);
  AppTip* tip() const { return _tip; }
  // Other words in place; a part the state was made without stays absent.
  void setTexts(const QString& title, const QString& line = {}, const std::optional<AppTipSpec>& tip = {});

 private:
  AppTip* _tip = nullptr;
  QkTextView* _title = nullptr;
  QkTextView* _line = nullptr;
};

// A failed load: a tag with a short title, an explanation and Retry.
class QkLoadFailed : public QWidget {
  Q_OBJECT
 public:
  QkLoadFailed(const QString& title, const QString& message, const QString& retryLabel,
               std::function<void()> onRetry, QWidget* parent = nullptr);
  QkButton* retryButton() const { return _retry; }
  // A new explanation under the title (the block itself stays).
  void setMessage(const QString& message);
  // A new title and retry label for the same block.
  void setTexts(const QString& title, const QString& retryLabel);

 private:
  QkTag* _title = nullptr;
  QkButton* _retry = nullptr;
  QkTextView* _message = nullptr;
};

// A header over data kept from an earlier load.
class QkStaleDataHeader : public QWidget {
  Q_OBJECT
 public:
  QkStaleDataHeader(const QString& tagLabel, const QString& message, const QString& actionLabel,
                    std::function<void()> onAction, QWidget* parent = nullptr);
  QkButton* actionButton() const { return _action; }
  // Other words in place for the same header.
  void setTexts(const QString& tagLabel, const QString& message, const QString& actionLabel);

 private:
  QkTag* _tag = nullptr;
  QkTextView* _message = nullptr;
  QkButton* _action = nullptr;
};

}  // namespace qk
