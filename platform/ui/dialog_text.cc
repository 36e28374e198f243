// A dialog drawn as text: 4 dialog units to a column, 8 to a row.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_render.h"
#include "ui_text.h"

namespace platform {

namespace {

using Shape = DrawnItem::Shape;

// The client area's cells; the picture's frame lies around it.
class Grid {
 public:
  // Each row starts as columns spaces; whatever Put places outside the grid is dropped.
  Grid(int columns, int rows) : columns_(columns), rows_(rows, std::string(columns, ' ')) {}
  int columns() const { return columns_; }
  int rows() const { return int(rows_.size()); }

  // At most width characters are written, and any cell off the grid is skipped, so callers may
  // pass negative or oversized positions safely.
  void Put(int col, int row, std::string_view text, int width) {
    if (row < 0 || row >= rows()) return;
    for (int i = 0; i < int(text.size()) && i < width; ++i) {
      if (col + i >= 0 && col + i < columns_) rows_[row][col + i] = text[i];
    }
  }
  // The corners are '+', the edges '-' and the sides '|'. The title starts two columns in, padded
  // with a blank on each side, and is clipped to right - left - 3 characters so that at least one
  // '-' stays before the right corner.
  void Box(int left, int top, int right, int bottom, std::string_view title) {
    for (int c = left; c <= right; ++c) {
      char edge = c == left || c == right ? '+' : '-';
      Put(c, top, std::string(1, edge), 1);
      Put(c, bottom, std::string(1, edge), 1);
    }
    for (int r = top + 1; r < bottom; ++r) {
      Put(left, r, "|", 1);
      Put(right, r, "|", 1);
    }
    if (!title.empty()) Put(left + 2, top, " " + std::string(title) + " ", right - left - 3);
  }
  const std::vector<std::string>& lines() const { return rows_; }

 private:
  int columns_;
  std::vector<std::string> rows_;
};

// These round to the nearest cell: x 6 gives column 2 while x 5 gives column 1, and y 12 gives row
// 2 while y 11 gives row 1.
int Column(int x) { return (x + 2) / 4; }
int Row(int y) { return (y + 4) / 8; }
// One-line controls sit on the row through their middle.
int MiddleRow(const DrawnItem& item) { return (item.y + item.cy / 2) / 8; }
// The width counts the columns between the rounded left and right edges, and is never below 1.
// With x 7 and cx 50, it is Column(57) - Column(7) = 14 - 2 = 12.
int Width(const DrawnItem& item) { return std::max(1, Column(item.x + item.cx) - Column(item.x)); }
// The bottom edge is truncated to its row but kept at least one row below the top, so a box always
// has two edges. With y 7 and cy 14, the rows run from 1 to 2.
int LastRow(const DrawnItem& item) { return std::max(Row(item.y) + 1, (item.y + item.cy - 1) / 8); }

// Longer text is cut to width. Otherwise the left padding takes the smaller half, so "OK" in width
// 7 gets 2 blanks before and 3 after.
std::string Centered(std::string_view text, int width) {
  if (int(text.size()) >= width) return std::string(text.substr(0, std::max(0, width)));
  int left = (width - int(text.size())) / 2;
  return std::string(left, ' ') + std::string(text) + std::string(width - left - int(text.size()), ' ');
}

// Breaks text at blanks into lines of at most width.
std::vector<std::string> Wrapped(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(" \n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(pos, end - pos));
    // A line breaks only when it already holds a word, so a word longer than width stands alone on
    // its own line and Put clips it later.
    if (!line.empty() && int(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // A newline ends the line even when it is empty, so blank lines in the text survive as empty
    // lines.
    if (end < text.size() && text[end] == '\n') {
      lines.push_back(line);
      line.clear();
    }
    pos = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void DrawLabel(const DrawnItem& item, Grid* grid) {
  int width = Width(item);
  // The rows are the label's height rounded to the nearest row: cy 8 gives 1 and cy 20 gives 3. A
  // one-row label is not wrapped and sits on its middle row, while taller labels wrap from the top
  // row.
  int rows = std::max(1, (item.cy + 4) / 8);
  std::vector<std::string> lines = rows > 1 ? Wrapped(item.text, width) : std::vector<std::string>{item.text};
  int row = rows > 1 ? Row(item.y) : MiddleRow(item);
  for (int i = 0; i < int(lines.size()) && i < rows; ++i) {
    std::string_view line = lines[i];
    int col = Column(item.x);
    uint32_t align = item.style & 0x3;
    if (align == SS_CENTER) {
      col += std::max(0, (width - int(line.size())) / 2);
    } else if (align == SS_RIGHT) {
      col += std::max(0, width - int(line.size()));
    }
    grid->Put(col, row + i, line, width);
  }
}

void DrawEdit(const DrawnItem& item, Grid* grid) {
  std::string text = item.style & ES_PASSWORD ? std::string(item.text.size(), '*') : item.text;
  int width = Width(item);
  // A multiline edit is boxed only if it spans at least three rows, which leaves one inside row
  // for text. Its text wraps to the width inside the side bars.
  if (item.style & ES_MULTILINE && LastRow(item) - Row(item.y) >= 2) {
    grid->Box(Column(item.x), Row(item.y), Column(item.x) + width - 1, LastRow(item), "");
    std::vector<std::string> lines = Wrapped(text, width - 2);
    for (int i = 0; i < int(lines.size()) && Row(item.y) + 1 + i < LastRow(item); ++i) {
      grid->Put(Column(item.x) + 1, Row(item.y) + 1 + i, lines[i], width - 2);
    }
    return;
  }
  // A single-line edit is its text padded with '_' between brackets. Width 12 with "abc" gives
  // "[abc" followed by seven '_' and then "]".
  std::string field = text.substr(0, std::max(0, width - 2));
  field.resize(std::max(0, width - 2), '_');
  grid->Put(Column(item.x), MiddleRow(item), "[" + field + "]", width);
}

void DrawButton(const DrawnItem& item, Grid* grid) {
  int width = Width(item);
  // A disabled button is always shown in parentheses, even when it is the default. A default
  // button's doubled brackets take two more columns from the label, so width 12 leaves 8 columns.
  const char* open = !item.enabled ? "(" : item.shape == Shape::kDefaultButton ? "[[" : "[";
  const char* close = !item.enabled ? ")" : item.shape == Shape::kDefaultButton ? "]]" : "]";
  int inner = width - 2 * int(std::string_view(open).size());
  grid->Put(Column(item.x), MiddleRow(item), open + Centered(item.text, std::max(0, inner)) + close, width);
}

void DrawList(const DrawnItem& item, Grid* grid) {
  int left = Column(item.x), top = Row(item.y), right = left + Width(item) - 1, bottom = LastRow(item);
  bool framed = bottom - top >= 3;  // a frame only where it leaves room for two lines
  if (framed) grid->Box(left, top, right, bottom, "");
  // Inside a frame, text goes one row and one column in from each edge; unframed lists use their
  // whole span.
  int first = framed ? top + 1 : top, last = framed ? bottom - 1 : bottom;
  int inner_left = framed ? left + 1 : left, width = framed ? right - left - 1 : right - left + 1;
  int room = last - first + 1;
  int count = int(item.lines.size());
  for (int i = 0; i < count && i < room; ++i) {
    std::string text;
    // When the lines overflow, the last row counts every line not shown, itself included. Ten
    // lines with room 4 show three lines and then "(7 more)".
    if (i == room - 1 && count > room) {
      text = "(" + std::to_string(count - room + 1) + " more)";
    } else if (item.shape == Shape::kCheckList) {
      text = (item.lines[i].checked ? "[x] " : "[ ] ") + item.lines[i].text;
    } else {
      // '>' marks selected lines in a list box; unselected lines get a blank so the text still
      // lines up.
      text = (item.lines[i].selected ? ">" : " ") + item.lines[i].text;
    }
    grid->Put(inner_left, first + i, text, width);
  }
}

void Draw(const DrawnItem& item, Grid* grid) {
  int col = Column(item.x), width = Width(item);
  switch (item.shape) {
    case Shape::kText: DrawLabel(item, grid); break;
    case Shape::kEdit: DrawEdit(item, grid); break;
    case Shape::kButton:
    case Shape::kDefaultButton: DrawButton(item, grid); break;
    case Shape::kCheckBox:
      grid->Put(col, MiddleRow(item), (item.checked ? "[x] " : "[ ] ") + item.text, width);
      break;
    case Shape::kRadioButton:
      grid->Put(col, MiddleRow(item), (item.checked ? "(*) " : "( ) ") + item.text, width);
      break;
    case Shape::kGroupBox:
      grid->Box(col, Row(item.y), col + width - 1, LastRow(item), item.text);
      break;
    case Shape::kPage: grid->Box(col, Row(item.y), col + width - 1, LastRow(item), ""); break;
    case Shape::kListBox:
    case Shape::kCheckList: DrawList(item, grid); break;
    // The icon's text goes in braces, with at least 3 columns allowed whatever the item's width.
    case Shape::kIcon: grid->Put(col, Row(item.y), "{" + item.text + "}", std::max(width, 3)); break;
    case Shape::kTab:
      // The active tab is bracketed and the others are padded with blanks, so every tab has the
      // same length.
      grid->Put(col, MiddleRow(item), item.checked ? "[" + item.text + "]" : " " + item.text + " ", width);
      break;
  }
}

}  // namespace

// The grid rounds the client size up to whole cells and is at least 1 by 1. The frame grid is then
// two cells larger, with the caption set in its top edge.
std::string RenderDialogText(const DialogSnapshot& dialog) {
  DialogLayout layout = LayOutDialog(dialog);
  Grid grid(std::max(1, (layout.cx + 3) / 4), std::max(1, (layout.cy + 7) / 8));
  for (const DrawnItem& item : layout.items) Draw(item, &grid);
  Grid frame(grid.columns() + 2, grid.rows() + 2);
  frame.Box(0, 0, frame.columns() - 1, frame.rows() - 1, layout.caption);
  for (int r = 0; r < grid.rows(); ++r) frame.Put(1, r + 1, grid.lines()[r], grid.columns());
  std::string out;
  for (const std::string& line : frame.lines()) {
    // Trailing blanks are cut from each line, and an all-blank line becomes empty because npos + 1
    // wraps to 0. The cells hold single CP1252 bytes, so conversion happens only here.
    out += Utf8FromCp1252(line.substr(0, line.find_last_not_of(' ') + 1));
    out += '\n';
  }
  return out;
}

}  // namespace platform
