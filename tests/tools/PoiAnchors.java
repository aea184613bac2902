// What Apache POI's HSSF reads of the anchors on Sheet1 of an .xls workbook,
// and of the columns and rows they are laid over (Debian's POI cannot open
// an .xlsx package: its OOXML schema classes are a stub of a hundred-odd
// classes, and XSSFWorkbook fails on the first part):
//
//   java -cp /usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:... tests/tools/PoiAnchors.java FILE
//
//   column C WIDTH                       the stored width of columns 0..39 (1/256 of a character)
//   row R TWIPS                          the height of rows 0..79
//   shape NAME TYPE c1 dx1 r1 dy1 c2 dx2 r2 dy2
//                                        each shape (groups descended): its anchor type (POI's
//                                        ClientAnchor.AnchorType) and corners, dx in 1/1024 of the
//                                        column, dy in 1/256 of the row
//   note ROW COL TYPE c1 dx1 r1 dy1 c2 dx2 r2 dy2
//                                        each cell note and the anchor of its box

import java.io.File;
import java.io.FileInputStream;

import org.apache.poi.hssf.usermodel.HSSFClientAnchor;
import org.apache.poi.hssf.usermodel.HSSFComment;
import org.apache.poi.hssf.usermodel.HSSFShape;
import org.apache.poi.hssf.usermodel.HSSFShapeContainer;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.ClientAnchor;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiAnchors {
  static String corners(ClientAnchor a) {
    return a.getCol1() + " " + a.getDx1() + " " + a.getRow1() + " " + a.getDy1() + " " + a.getCol2() + " "
        + a.getDx2() + " " + a.getRow2() + " " + a.getDy2();
  }

  // A shape's name as one word ("-" for none); the name's closing NUL left out.
  static String name(String n) {
    if (n != null) n = n.replace("\u0000", "");
    return n == null || n.isEmpty() ? "-" : n.replace(' ', '_');
  }

  static void grid(Sheet sheet, StringBuilder out) {
    for (int c = 0; c < 40; ++c) out.append("column ").append(c).append(' ').append(sheet.getColumnWidth(c)).append('\n');
    for (int r = 0; r < 80; ++r) {
      Row row = sheet.getRow(r);
      out.append("row ").append(r).append(' ').append(row == null ? sheet.getDefaultRowHeight() : row.getHeight())
          .append('\n');
    }
  }

  static void hssf(HSSFShapeContainer c, StringBuilder out) {
    for (HSSFShape s : c.getChildren()) {
      if (s.getAnchor() instanceof HSSFClientAnchor) {
        HSSFClientAnchor a = (HSSFClientAnchor) s.getAnchor();
        if (s instanceof HSSFComment) {
          HSSFComment n = (HSSFComment) s;
          out.append("note ").append(n.getRow()).append(' ').append(n.getColumn()).append(' ').append(a.getAnchorType())
              .append(' ').append(corners(a));
        } else {
          out.append("shape ").append(name(s.getShapeName())).append(' ').append(a.getAnchorType()).append(' ')
              .append(corners(a));
        }
        out.append('\n');
      }
      if (s instanceof HSSFShapeContainer) hssf((HSSFShapeContainer) s, out);
    }
  }

  public static void main(String[] args) throws Exception {
    File file = new File(args[0]);
    StringBuilder out = new StringBuilder();
    try (HSSFWorkbook wb = new HSSFWorkbook(new FileInputStream(file))) {
      HSSFSheet sheet = wb.getSheet("Sheet1");
      grid(sheet, out);
      if (sheet.getDrawingPatriarch() != null) hssf(sheet.getDrawingPatriarch(), out);
    }
    System.out.print(out);
  }
}
