#pragma once
// The look of the program's lists and combo boxes: fitted columns, light green
// and white row stripes, and drop-down lists as wide as their longest entry.
class QAbstractItemView;
class QComboBox;

// The width code every caller passes: fit each column to the wider of its
// contents and its header.
inline constexpr int kAutoColumnWidth = -2;

// Light green of the stripes: RGB 231,248,237.
inline constexpr int kStripeRed = 231, kStripeGreen = 248, kStripeBlue = 237;

// column is 1-based; nothing happens outside the columns or for a view that is
// not a report (tree/table) view. A width code of -2 fits the column, a
// non-negative one sets that width in pixels.
void SetListColumnWidth(QAbstractItemView* list, int column, int widthCode);
void FitListColumns(QAbstractItemView* list, int widthCode);

// Rows alternate light green and white, starting with light green, each
// rowHeight pixels high (0: from the font; withIconMargin adds 4 pixels).
void PaintRowStripes(QAbstractItemView* list, bool withIconMargin, int rowHeight);

void FitComboDropWidth(QComboBox* combo);
