#pragma once

#include <QPainterPath>
#include <QString>

#include <array>
#include <vector>

#include "model/NotationMetrics.h"

namespace ov::ui {

/// The notation font: Emmentaler in its optical sizes, every glyph the engraver uses as a path in staff spaces (y
/// down, from the glyph's reference point). Loaded once per process and then read-only, so engraving workers and
/// the main thread share it.
class NotationFont {
public:
    /// The font, loaded on first use; null when its files are not installed.
    static const NotationFont* shared();
    /// The folder holding emmentaler-NN.otf: the one found when the program was built, else the first match of the
    /// installed LilyPond fonts; empty when there is none.
    static QString folder();

    /// The glyph drawn for a staff of `staffPoints` (the optical size nearest to it, the larger on a tie).
    const QPainterPath& path(score::Glyph glyph, double staffPoints) const;
    /// The box of a glyph as the font holds it (spaces, y up), to check the engraver's table against.
    QRectF box(score::Glyph glyph, int opticalSize = 20) const;
    /// The optical sizes loaded, in points.
    const std::vector<int>& sizes() const { return m_sizes; }
    /// The text face of titles and credits.
    static QString textFamily() { return QStringLiteral("Noto Serif"); }

private:
    NotationFont() = default;
    bool load(const QString& folder);
    std::size_t sizeIndex(double staffPoints) const;

    std::vector<int> m_sizes;
    std::vector<std::array<QPainterPath, std::size_t(score::Glyph::Count)>> m_paths;
};

}  // namespace ov::ui
