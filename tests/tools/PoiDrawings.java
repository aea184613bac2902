// What Apache POI's HSSF reads of a workbook's drawings, one line per item:
//
//   java -cp /usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:... tests/tools/PoiDrawings.java FILE
//
//   pictures N                       the workbook's picture store (HSSFWorkbook.getAllPictures)
//   picture I TYPE BYTES             each stored picture: its format and size
//   sheet NAME                       each sheet, then the columns and rows its drawing is laid over:
//   column C WIDTH                   the stored width of columns 0..39 (1/256 of a character)
//   row R TWIPS                      the height of rows 0..79
//                                    then its drawing's shapes, in order, groups descended:
//   shape KIND col1 dx1 row1 dy1 col2 dx2 row2 dy2 [pib N] type TYPE name NAME [text "..."]
//                                    TYPE: POI's ClientAnchor.AnchorType (MOVE_AND_RESIZE,
//                                    MOVE_DONT_RESIZE, DONT_MOVE_AND_RESIZE...); NAME: one word, "-" for none
//   comment ROW COL "TEXT"           each cell note of the sheet
//
// Before that it runs POI's record dump (BiffViewer) over the file into
// nothing: a malformed record makes it throw, and this exits 1.

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.PrintStream;
import java.util.List;

import org.apache.poi.hssf.dev.BiffViewer;
import org.apache.poi.hssf.usermodel.HSSFAnchor;
import org.apache.poi.hssf.usermodel.HSSFClientAnchor;
import org.apache.poi.hssf.usermodel.HSSFComment;
import org.apache.poi.hssf.usermodel.HSSFPatriarch;
import org.apache.poi.hssf.usermodel.HSSFPicture;
import org.apache.poi.hssf.usermodel.HSSFPictureData;
import org.apache.poi.hssf.usermodel.HSSFRow;
import org.apache.poi.hssf.usermodel.HSSFShape;
import org.apache.poi.hssf.usermodel.HSSFShapeContainer;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFSimpleShape;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;

public class PoiDrawings {
  static String quote(String s) {
    return "\"" + (s == null ? "" : s.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n")) + "\"";
  }

  // A shape's name as one word; the name's closing NUL left out.
  static String name(String n) {
    if (n != null) n = n.replace("\u0000", "");
    return n == null || n.isEmpty() ? "-" : n.replace(' ', '_');
  }

  static void shapes(HSSFShapeContainer c, StringBuilder out) {
    for (HSSFShape s : c.getChildren()) {
      String kind = s.getClass().getSimpleName();
      out.append("shape ").append(kind);
      HSSFAnchor a = s.getAnchor();
      if (a instanceof HSSFClientAnchor) {
        HSSFClientAnchor ca = (HSSFClientAnchor) a;
        out.append(' ').append(ca.getCol1()).append(' ').append(ca.getDx1()).append(' ').append(ca.getRow1())
            .append(' ').append(ca.getDy1()).append(' ').append(ca.getCol2()).append(' ').append(ca.getDx2())
            .append(' ').append(ca.getRow2()).append(' ').append(ca.getDy2());
      }
      if (s instanceof HSSFPicture) out.append(" pib ").append(((HSSFPicture) s).getPictureIndex());
      if (a instanceof HSSFClientAnchor) out.append(" type ").append(((HSSFClientAnchor) a).getAnchorType());
      out.append(" name ").append(name(s.getShapeName()));
      if (s instanceof HSSFSimpleShape && !(s instanceof HSSFComment)) {
        HSSFSimpleShape t = (HSSFSimpleShape) s;
        String text = null;
        try {
          if (t.getString() != null) text = t.getString().getString();
        } catch (NullPointerException none) {
          // a shape without text: POI has no text record for it
        }
        if (text != null) out.append(" text ").append(quote(text));
      }
      out.append('\n');
      if (s instanceof HSSFShapeContainer) shapes((HSSFShapeContainer) s, out);
    }
  }

  public static void main(String[] args) throws Exception {
    File file = new File(args[0]);
    PrintStream real = System.out;
    try (PrintStream nothing = new PrintStream(new ByteArrayOutputStream())) {
      System.setOut(nothing);
      BiffViewer.main(new String[] {file.getPath()});
    } finally {
      System.setOut(real);
    }
    StringBuilder out = new StringBuilder();
    try (POIFSFileSystem fs = new POIFSFileSystem(file, true); HSSFWorkbook wb = new HSSFWorkbook(fs)) {
      List<HSSFPictureData> pictures = wb.getAllPictures();
      out.append("pictures ").append(pictures.size()).append('\n');
      for (int i = 0; i < pictures.size(); ++i) {
        out.append("picture ").append(i + 1).append(' ').append(pictures.get(i).suggestFileExtension()).append(' ')
            .append(pictures.get(i).getData().length).append('\n');
      }
      for (int i = 0; i < wb.getNumberOfSheets(); ++i) {
        HSSFSheet sheet = wb.getSheetAt(i);
        out.append("sheet ").append(sheet.getSheetName()).append('\n');
        for (int c = 0; c < 40; ++c) out.append("column ").append(c).append(' ').append(sheet.getColumnWidth(c)).append('\n');
        for (int r = 0; r < 80; ++r) {
          HSSFRow row = sheet.getRow(r);
          out.append("row ").append(r).append(' ').append(row == null ? sheet.getDefaultRowHeight() : row.getHeight())
              .append('\n');
        }
        HSSFPatriarch p = sheet.getDrawingPatriarch();
        if (p == null) continue;
        shapes(p, out);
        for (HSSFShape s : p.getChildren()) {
          if (s instanceof HSSFComment) {
            HSSFComment c = (HSSFComment) s;
            out.append("comment ").append(c.getRow()).append(' ').append(c.getColumn()).append(' ')
                .append(quote(c.getString() == null ? "" : c.getString().getString())).append('\n');
          }
        }
      }
    }
    System.out.print(out);
  }
}
