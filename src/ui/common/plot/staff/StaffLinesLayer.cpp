#include "ui/common/plot/staff/StaffLayerSet.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

#include "app/media/PlotFeed.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/plot/ColumnStroke.h"
#include "ui/common/plot/KeptPicture.h"
#include "ui/common/plot/StaffPlotStyle.h"
#include "ui/common/plot/staff/StaffDrawing.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

using namespace staffdraw;

class StaffLinesLayer final : public PlotLayer {
public:
    explicit StaffLinesLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, const PlotFrame& f) override {
        if (!m_s.staffMode) return;
        const bool grand = m_s.clef == 0;
        const double L = f.boxHeight / (grand ? 21.0 : 15.0);
        const double W = f.size.width(), y0 = f.midY + f.yOffset;
        const double width = W - (m_s.inset + m_s.rightInset) + 6;
        const QColor line = f.lightTheme ? grey(0.3, 0.8) : grey(0.9, 0.7);
        const QColor guide = f.lightTheme ? grey(grand ? 0.3 : 0.35, 0.35) : grey(0.8, 0.35);
        auto staffLine = [&](int j) { p.fillRect(QRectF(m_s.inset, y0 + j * L - 0.75, width, 1.5), line); };
        auto guideLine = [&](int j) { p.fillRect(QRectF(m_s.inset, y0 + j * L - 0.375, width, 0.75), guide); };
        if (grand) {
            for (int j = 1; j <= 5; ++j) {
                staffLine(j);
                staffLine(-j);
            }
            guideLine(0);
            for (int j = 6; j <= 10; ++j) {
                guideLine(j);
                guideLine(-j);
            }
        } else {
            for (int j = -2; j <= 2; ++j)
                staffLine(j);
            for (int j = 3; j <= 7; ++j) {
                guideLine(j);
                guideLine(-j);
            }
        }
        // Clefs from the music font, each fitted by its outline to where an engraved clef stands on its staff. Their
        // outlines are taken from the font once and scaled.
        QColor c = f.lightTheme ? grey(0.1, 1) : grey(0.9, 1);
        const double x = m_s.inset + 2;
        m_places.clear();
        auto clef = [&](char32_t glyph, double top, double bottom) { m_places.push_back({glyph, top, bottom}); };
        // Wide clefs (a tall staff) stay faint behind the notes.
        const QRectF treble0 = clefShape(U'\U0001D11E').box;
        c.setAlphaF(treble0.width() * 6.7 * L / std::max(1e-9, treble0.height()) > 60 ? 0.2f : 1.0f);
        auto treble = [&](double topLine) { clef(U'\U0001D11E', topLine - 1.4 * L, topLine + 5.3 * L); };
        auto bass = [&](double topLine) { clef(U'\U0001D122', topLine - 0.05 * L, topLine + 3.2 * L); };
        auto cClef = [&](double topLine) { clef(U'\U0001D121', topLine, topLine + 4 * L); };
        switch (m_s.clef) {
            case 0:
                treble(y0 - 5 * L);
                bass(y0 + L);
                break;
            case 1:
                treble(y0 - 2 * L);
                break;
            case 2:
                bass(y0 - 2 * L);
                break;
            case 3:
                cClef(y0 - 2 * L);
                break;
            case 4:
                cClef(y0 - 3 * L);
                break;  // the tenor clef's middle on the fourth line
            default:
                break;
        }
        paintClefs(p, x, c);
    }

private:
    struct ClefShape {
        QPainterPath path;
        QRectF box;  ///< the outline's bounds
    };
    /// The outline of a clef of the music font, at a size of its own.
    const ClefShape& clefShape(char32_t glyph) {
        for (const auto& [g, shape] : m_clefs)
            if (g == glyph) return shape;
        ClefShape shape;
        shape.path.addText(QPointF(0, 0), Theme::font(FontRole::Music, kClefOutlineSize), QString::fromUcs4(&glyph, 1));
        shape.box = shape.path.boundingRect();
        m_clefs.emplace_back(glyph, std::move(shape));
        return m_clefs.back().second;
    }

    struct ClefPlace {
        char32_t glyph;
        double top, bottom;
        bool operator==(const ClefPlace&) const = default;
    };

    /// Where `place` puts a clef's outline: its translation and scale from the outline's own size.
    std::pair<QPointF, double> placement(const ClefPlace& place, double x) {
        const ClefShape& shape = clefShape(place.glyph);
        const double scale = (place.bottom - place.top) / shape.box.height();
        return {{x - shape.box.left() * scale, place.top - shape.box.top() * scale}, scale};
    }

    /// The clefs stand still while the plot scrolls under them, and filling their large antialiased outlines cost
    /// more than half a millisecond a frame: they are filled once into a picture in device pixels, on the same
    /// sub-pixel offsets, and the picture is laid over the plot until they move, change or the device does.
    void paintClefs(QPainter& p, double x, const QColor& c) {
        const QTransform device = p.deviceTransform();
        if (m_places != m_cachedPlaces || x != m_cachedX || c != m_cachedColour || device != m_cachedDevice) {
            m_cachedPlaces = m_places;
            m_cachedX = x;
            m_cachedColour = c;
            m_cachedDevice = device;
            QRectF box;
            for (const ClefPlace& place : m_places) {
                const ClefShape& shape = clefShape(place.glyph);
                if (shape.box.height() <= 0) continue;
                const auto [at, scale] = placement(place, x);
                box |= QRectF(at + shape.box.topLeft() * scale, shape.box.size() * scale);
            }
            const QRect pixels = device.mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1);
            m_clefPicture = QImage();
            m_clefAt = pixels.topLeft();
            if (box.isEmpty()) return;
            m_clefPicture = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            m_clefPicture.fill(Qt::transparent);
            QPainter ip(&m_clefPicture);
            ip.setRenderHint(QPainter::Antialiasing, true);
            const QTransform toPicture = device * QTransform::fromTranslate(-pixels.left(), -pixels.top());
            for (const ClefPlace& place : m_places) {
                const ClefShape& shape = clefShape(place.glyph);
                if (shape.box.height() <= 0) continue;
                const auto [at, scale] = placement(place, x);
                ip.setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(at.x(), at.y()) *
                                toPicture);
                ip.fillPath(shape.path, c);
            }
        }
        if (m_clefPicture.isNull()) return;
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        p.drawImage(m_clefAt, m_clefPicture);
        p.restore();
    }

    static constexpr double kClefOutlineSize = 100;
    const StaffSettings& m_s;
    std::vector<std::pair<char32_t, ClefShape>> m_clefs;
    std::vector<ClefPlace> m_places, m_cachedPlaces;
    double m_cachedX = 0;
    QColor m_cachedColour;
    QTransform m_cachedDevice;
    QImage m_clefPicture;
    QPoint m_clefAt;
};

}  // namespace

std::unique_ptr<PlotLayer> makeStaffLinesLayer(const StaffSettings& settings) {
    return std::make_unique<StaffLinesLayer>(settings);
}

}  // namespace ov::ui
