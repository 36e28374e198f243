// A dialog drawn as SVG, in the pixels of the usual 8-point dialog font
// (6 by 13 pixels to 4 by 8 dialog units).
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/dialog_render.h"
#include "ui_text.h"

namespace platform {

namespace {

using Shape = DrawnItem::Shape;

// The caption bar adds kTitleHeight pixels above the client area, and kBorder pixels of frame lie
// on each side.
constexpr int kTitleHeight = 20;
constexpr int kBorder = 3;
// One text row in pixels, used both for list rows and to centre single-line edits.
constexpr int kLineHeight = 13;

// 6 / 4 = 1.5 and 13 / 8 = 1.625, so a 14-unit-tall button is 22.75 pixels tall.
double X(int du) { return du * 1.5; }
double Y(int du) { return du * 1.625; }

// The text is converted to UTF-8 first and then escaped. Multibyte sequences pass through
// untouched because their bytes never equal the four ASCII characters handled here.
std::string Escaped(std::string_view cp1252) {
  std::string out;
  for (char ch : Utf8FromCp1252(cp1252)) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(ch);
    }
  }
  return out;
}

// %g gives the shortest form with six significant digits, so 1.5 prints as "1.5" and 20.0 as "20".
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Every call appends markup to out_. Take moves the finished text out, so it belongs at the end of
// a drawing.
class Svg {
 public:
  void Rect(double x, double y, double w, double h, std::string_view fill, std::string_view stroke,
            double stroke_width = 1) {
    out_ += "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) +
            "\" fill=\"" + std::string(fill) + "\" stroke=\"" + std::string(stroke) + "\" stroke-width=\"" +
            Num(stroke_width) + "\"/>\n";
  }
  // baseline at y; anchor start, middle or end.
  void Text(double x, double y, std::string_view text, bool enabled = true, std::string_view anchor = "start",
            std::string_view color = "#000000") {
    // Empty text emits no element at all.
    if (text.empty()) return;
    // Disabled text is always drawn gray, whatever color the caller passes.
    out_ += "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + std::string(anchor) + "\" fill=\"" +
            std::string(enabled ? color : "#808080") + "\">" + Escaped(text) + "</text>\n";
  }
  void Raw(std::string_view text) { out_ += text; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Rows are 13 pixels high inside a 1-pixel border, and lines past the room are dropped. A list 96
// units tall is 156 pixels, giving int(154 / 13) = 11 rows.
void DrawList(const DrawnItem& item, double x, double y, double w, double h, Svg* svg) {
  svg->Rect(x, y, w, h, "#ffffff", "#808080");
  int room = int((h - 2) / kLineHeight);
  for (int i = 0; i < int(item.lines.size()) && i < room; ++i) {
    const ListLine& line = item.lines[i];
    double top = y + 1 + i * kLineHeight;
    double text_x = x + 3;
    // Only list boxes show a selection highlight; check lists show their check marks instead.
    bool selected = item.shape == Shape::kListBox && line.selected;
    if (selected) svg->Rect(x + 1, top, w - 2, kLineHeight, "#000080", "none", 0);
    if (item.shape == Shape::kCheckList) {
      svg->Rect(x + 3, top + 2, 9, 9, "#ffffff", "#000000");
      if (line.checked) svg->Text(x + 7.5, top + 10, "x", true, "middle");
      // The item text moves right past the 9-pixel check box and its spacing.
      text_x += 13;
    }
    svg->Text(text_x, top + 10, line.text, item.enabled, "start", selected ? "#ffffff" : "#000000");
  }
}

void Draw(const DrawnItem& item, Svg* svg) {
  // Items are placed in client dialog units, so they are scaled and then offset past the left
  // border and the caption bar.
  double x = X(item.x) + kBorder, y = Y(item.y) + kTitleHeight, w = X(item.cx), h = Y(item.cy);
  double mid = y + h / 2 + 4;  // a baseline through the middle
  switch (item.shape) {
    case Shape::kText: {
      // The low two style bits choose alignment. Any value other than SS_CENTER or SS_RIGHT is
      // drawn left-aligned.
      uint32_t align = item.style & 0x3;
      const char* anchor = align == SS_CENTER ? "middle" : align == SS_RIGHT ? "end" : "start";
      double at = align == SS_CENTER ? x + w / 2 : align == SS_RIGHT ? x + w : x;
      svg->Text(at, y + 10, item.text, item.enabled, anchor);
      break;
    }
    case Shape::kEdit: {
      svg->Rect(x, y, w, h, item.enabled ? "#ffffff" : "#c0c0c0", "#808080");
      // A password edit shows one '*' per character of its text.
      std::string text = item.style & ES_PASSWORD ? std::string(item.text.size(), '*') : item.text;
      // An edit up to two rows tall is centred vertically. At 14 units, h is 22.75 and the offset
      // is (22.75 - 13) / 2 = 4.875. Taller edits start their text at the top.
      svg->Text(x + 3, y + 10 + (h > 2 * kLineHeight ? 0 : (h - kLineHeight) / 2), text, item.enabled);
      break;
    }
    case Shape::kButton:
    case Shape::kDefaultButton:
      // The default button differs only by its 2-pixel outline.
      svg->Rect(x, y, w, h, "#c0c0c0", "#000000", item.shape == Shape::kDefaultButton ? 2 : 1);
      svg->Text(x + w / 2, mid, item.text, item.enabled, "middle");
      break;
    case Shape::kCheckBox:
      // The 13-pixel box is centred on the item's height; the check mark is drawn as a path over
      // it.
      svg->Rect(x, y + h / 2 - 6.5, 13, 13, "#ffffff", "#808080");
      if (item.checked) {
        svg->Raw("<path d=\"M" + Num(x + 3) + " " + Num(y + h / 2) + " l3 3 l5 -6\" fill=\"none\" stroke=\"#000000\" "
                 "stroke-width=\"2\"/>\n");
      }
      svg->Text(x + 17, mid, item.text, item.enabled);
      break;
    case Shape::kRadioButton:
      svg->Raw("<circle cx=\"" + Num(x + 6.5) + "\" cy=\"" + Num(y + h / 2) +
               "\" r=\"6\" fill=\"#ffffff\" stroke=\"#808080\"/>\n");
      if (item.checked) {
        svg->Raw("<circle cx=\"" + Num(x + 6.5) + "\" cy=\"" + Num(y + h / 2) + "\" r=\"2.5\" fill=\"#000000\"/>\n");
      }
      svg->Text(x + 17, mid, item.text, item.enabled);
      break;
    case Shape::kGroupBox:
      // The frame starts 6 pixels down so that the title sits across its top edge. The gray
      // rectangle behind the title, about 6 pixels per character, hides the line there.
      svg->Rect(x, y + 6, w, h - 6, "none", "#808080");
      if (!item.text.empty()) {
        svg->Rect(x + 6, y, item.text.size() * 6 + 4, 12, "#c0c0c0", "none", 0);
        svg->Text(x + 8, y + 10, item.text, item.enabled);
      }
      break;
    case Shape::kPage: svg->Rect(x, y, w, h, "none", "#808080"); break;
    case Shape::kListBox:
    case Shape::kCheckList: DrawList(item, x, y, w, h, svg); break;
    case Shape::kIcon:
      // Icons are always drawn 32 by 32 pixels, whatever the item's cx and cy, with the item's
      // text in the middle.
      svg->Rect(x, y, 32, 32, "#ffffe0", "#808080");
      svg->Text(x + 16, y + 20, item.text, true, "middle");
      break;
    case Shape::kTab:
      // The active tab is raised 2 pixels and filled with the dialog's own gray, while the other
      // tabs are a lighter gray.
      svg->Rect(x, y - (item.checked ? 2 : 0), w, h + (item.checked ? 2 : 0), item.checked ? "#c0c0c0" : "#d4d4d4",
                "#808080");
      svg->Text(x + w / 2, mid, item.text, true, "middle");
      break;
  }
}

}  // namespace

// The picture is the client area scaled to pixels plus the frame and caption bar. A 212 by 188
// dialog becomes 318 + 6 = 324 by 305.5 + 20 + 3 = 328.5 pixels.
std::string RenderDialogSvg(const DialogSnapshot& dialog) {
  DialogLayout layout = LayOutDialog(dialog);
  double width = X(layout.cx) + 2 * kBorder, height = Y(layout.cy) + kTitleHeight + kBorder;
  Svg svg;
  svg.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.Raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
          "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
          "\" font-family=\"MS Sans Serif, Helvetica, Arial, sans-serif\" font-size=\"11\">\n");
  svg.Raw("<title>" + Escaped(layout.caption) + "</title>\n");
  // The half-pixel offset puts the 1-pixel outer stroke on whole pixels.
  svg.Rect(0.5, 0.5, width - 1, height - 1, "#c0c0c0", "#000000");
  svg.Rect(kBorder, kBorder, width - 2 * kBorder, kTitleHeight - kBorder - 1, "#000080", "none", 0);
  svg.Text(kBorder + 4, kBorder + 12, layout.caption, true, "start", "#ffffff");
  // Items are drawn in layout order, so the frames, which come first, lie under their contents.
  for (const DrawnItem& item : layout.items) Draw(item, &svg);
  svg.Raw("</svg>\n");
  return svg.Take();
}

}  // namespace platform
