// Fonts: the Qt font a LOGFONT names, and the face the framework's own text
// in it is drawn in. Apart from the drawing because choosing a font is where
// the window's start-up time goes: every pixel size the font database is
// asked for is a font engine and a fontconfig match of its own, so the sizes
// found by a cell height are searched on copies of one face, and the faces
// text is drawn in are copies of one the database has opened.
#include <QCoreApplication>
#include <QFont>
#include <QRawFont>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ui/qt/GdiObjects.h"

namespace tarvex::platform {
namespace {

std::string ResolveFace(const char* face) {
    std::string name(face, strnlen(face, LF_FACESIZE));
    static const std::pair<const char*, const char*> aliases[] = {
        {"MS Shell Dlg", "Liberation Sans"},
        {"MS Shell Dlg 2", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"", "Liberation Sans"},
    };
    for (const auto& [from, to] : aliases) {
        if (name == from) {
            return to;
        }
    }
    return name;
}

// The cell (ascent + descent) at 100 pixels of Liberation Serif, the face of
// the tiles' and the stick's captions, the fonts made by their cell height
// (Liberation Sans, the other face here, has 112). A search opens a face it
// has not opened before at the size this makes likeliest, and the font
// database's engine for that size is then mostly the one drawn with.
constexpr int kCaptionCellAt100 = 111;

// Large text is drawn unhinted. Hinting moves a glyph's stems and edges
// onto the pixel grid, by up to half a pixel: at 24 pixels and above that is
// a fiftieth of the text's height or less, below the eye's notice, while the
// hinter's pass over each glyph costs as much again as the glyph's outline.
// Smaller text, where half a pixel is what makes a stem crisp or blurred,
// keeps the system's hinting.
constexpr int kUnhintedFromPixels = 24;

// The cell of a face, rounded as QFontMetrics rounds.
[[nodiscard]] int CellOf(const QRawFont& face) {
    return qRound(face.ascent()) + qRound(face.descent());
}

// The cell at `size` of the face `face` holds.
[[nodiscard]] int CellAt(QRawFont& face, int size) {
    face.setPixelSize(size);
    return CellOf(face);
}

// The largest size, searched from `start`, whose cell on `face` fits.
[[nodiscard]] int LargestSizeWithin(QRawFont& face, int cellHeight, int start) {
    int size = start;
    while (size > 1 && CellAt(face, size) > cellHeight) {
        --size;
    }
    // Bounded, for a face that reports no height at all.
    while (size < 4 * cellHeight && CellAt(face, size + 1) <= cellHeight) {
        ++size;
    }
    return size;
}

// The size whose cell is likeliest the largest within `cellHeight`: the
// ascent and the descent are each rounded, which adds up to a pixel to the
// cell of a size.
[[nodiscard]] int LikeliestSizeForCell(int cellHeight, int cellAt100) {
    return std::max(1, (cellHeight + 1) * 100 / cellAt100);
}

// The faces text is drawn in, by font. A face of an unhinted font is a copy,
// at the font's size, of one opened before (the same metrics and the same
// glyphs as the font database's engine for that size, without its fontconfig
// match); a hinted font's face is the database's engine, since fontconfig may
// hint each size otherwise. The faces are kept, so that a font made again at
// each paint draws from the glyphs its face has rendered; the least recently
// used go beyond a few, since a window resized through many sizes makes a
// font at each and a face holds its glyphs.
class Faces {
  public:
    [[nodiscard]] QRawFont For(const QFont& font) {
        const Key key = KeyOf(font);
        ++uses_;
        for (Entry& entry : entries_) {
            if (entry.key == key) {
                entry.lastUse = uses_;
                return entry.face;
            }
        }
        QRawFont face = font.hintingPreference() == QFont::PreferNoHinting
                            ? CopyOfOpenFace(key, font.pixelSize())
                            : QRawFont();
        if (!face.isValid()) {
            face = QRawFont::fromFont(font);
        }
        Keep(key, face);
        return face;
    }

    void Clear() { entries_.clear(); }

  private:
    // What the font database chooses an engine by, less the size: the
    // family, the weight, italic, the stretch and the hinting.
    using Face = std::tuple<QString, int, bool, int, int>;
    struct Key {
        Face face;
        int pixelSize = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        QRawFont face;
        unsigned long long lastUse = 0;
    };
    static constexpr std::size_t kKept = 16;

    [[nodiscard]] static Key KeyOf(const QFont& font) {
        return {{font.family(), font.weight(), font.italic(), font.stretch(),
                 static_cast<int>(font.hintingPreference())},
                font.pixelSize()};
    }

    [[nodiscard]] QRawFont CopyOfOpenFace(const Key& key, int pixelSize) const {
        for (const Entry& entry : entries_) {
            if (entry.key.face == key.face && entry.face.isValid()) {
                QRawFont copy = entry.face;
                copy.setPixelSize(pixelSize);
                return copy;
            }
        }
        return {};
    }

    void Keep(const Key& key, const QRawFont& face) {
        if (entries_.size() >= kKept) {
            const auto oldest = std::min_element(
                entries_.begin(), entries_.end(),
                [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            entries_.erase(oldest);
        }
        entries_.push_back({key, face, uses_});
    }

    std::vector<Entry> entries_;
    unsigned long long uses_ = 0;
};

// The faces are kept for the application's thread, the one the windows draw
// on (a QRawFont is used only by the thread that made it), and let go with
// the application, before the font database they come from goes.
Faces* ApplicationThreadFaces() {
    static Faces faces;
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || application->thread() != QThread::currentThread()) {
        return nullptr;
    }
    static const QCoreApplication* clearedWith = nullptr;
    if (clearedWith != application) {
        qAddPostRoutine([] { faces.Clear(); });
        clearedWith = application;
    }
    return &faces;
}

}  // namespace

QRawFont FaceOf(const QFont& font) {
    if (Faces* faces = ApplicationThreadFaces()) {
        return faces->For(font);
    }
    return QRawFont::fromFont(font);
}

namespace {

// The pixel size whose ascent + descent is at most `cellHeight`, as large as
// possible, searched for. `openSize` is a size of the face opened already,
// or 0.
//
// Every pixel size a QFont is measured at is a font engine of its own, and
// each engine costs a fontconfig match, some 2 M instructions, as much as a
// few lines of large text cost to draw. The sizes are therefore tried on a
// copy of the face (QRawFont::setPixelSize copies the one face opened without
// asking fontconfig again), and the size found is checked on the face the
// text is drawn in.
int SearchPixelSizeForCellHeight(QFont font, int cellHeight, int openSize) {
    int size = LikeliestSizeForCell(cellHeight, kCaptionCellAt100);
    font.setPixelSize(openSize > 0 ? openSize : size);
    if (QRawFont face = FaceOf(font); face.isValid()) {
        size = LargestSizeWithin(face, cellHeight, size);
    }
    // The face drawn in has the last word: should a hinted face round the
    // cell of the size found otherwise than the copy did, smaller sizes are
    // measured on it until one fits.
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (CellOf(FaceOf(font)) <= cellHeight) {
            break;
        }
    }
    return size;
}

// The sizes found, by face and cell height. The tiles and the stick make
// their font at each paint, where a search would copy the face again (some
// 60 us); and a face searched before is opened again at the size found
// last, whose engine the font database holds.
class CellHeightSizes {
  public:
    [[nodiscard]] int SizeFor(const QFont& font, int cellHeight) {
        const FaceKey key{font.family(), font.weight(), font.italic()};
        int openSize = 0;
        {
            const std::lock_guard lock(mutex_);
            if (const auto face = faces_.find(key); face != faces_.end()) {
                if (const auto it = face->second.byCell.find(cellHeight);
                    it != face->second.byCell.end()) {
                    return it->second;
                }
                openSize = face->second.lastFound;
            }
        }
        const int size = SearchPixelSizeForCellHeight(font, cellHeight, openSize);
        const std::lock_guard lock(mutex_);
        FaceSizes& face = faces_[key];
        face.byCell.emplace(cellHeight, size);
        face.lastFound = size;
        return size;
    }

  private:
    using FaceKey = std::tuple<QString, int, bool>;  // family, weight, italic
    struct FaceSizes {
        std::map<int, int> byCell;
        int lastFound = 0;
    };
    std::mutex mutex_;
    std::map<FaceKey, FaceSizes> faces_;
};

int PixelSizeForCellHeight(const QFont& font, int cellHeight) {
    static CellHeightSizes sizes;
    return sizes.SizeFor(font, cellHeight);
}

}  // namespace

const LOGFONT& DefaultLogFont() {
    static const LOGFONT font = [] {
        LOGFONT lf{};
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "MS Shell Dlg");
        return lf;
    }();
    return font;
}

QFont QFontFromLogFont(const LOGFONT& lf) {
    QFont font(QString::fromStdString(ResolveFace(lf.lfFaceName)));
    font.setStyleHint(QFont::AnyStyle, QFont::PreferMatch);
    if (std::abs(lf.lfHeight) >= kUnhintedFromPixels) {
        font.setHintingPreference(QFont::PreferNoHinting);
    }
    font.setWeight(static_cast<QFont::Weight>(
        std::clamp(lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfHeight < 0) {
        font.setPixelSize(std::max(1, -lf.lfHeight));
    } else if (lf.lfHeight > 0) {
        font.setPixelSize(PixelSizeForCellHeight(font, lf.lfHeight));
    } else {
        font.setPixelSize(-DefaultLogFont().lfHeight);
    }
    return font;
}

FontObject* NewFont(const LOGFONT& lf) {
    auto* font = new FontObject;  // the returned reference owns it
    font->logFont = lf;
    font->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    font->font = QFontFromLogFont(font->logFont);
    return font;
}

}  // namespace tarvex::platform
