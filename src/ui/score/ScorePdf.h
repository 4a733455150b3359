#pragma once

#include <QImage>
#include <QString>

#include <filesystem>

#include "model/EngravedScore.h"

namespace ov::ui {

class NotationFont;

/// Writes every page of the score into a PDF file, each page in its own size: through a temporary file in the
/// target's folder that replaces the target only when the whole document was written. False, with `error` set and
/// nothing left behind, otherwise. Any thread.
bool writeScorePdf(const score::EngravedScore& score, const std::filesystem::path& path, const QString& title,
                   double staffPoints, const NotationFont& font, QString* error = nullptr);

/// One page painted into an image at `dpi`, white behind (pictures of scores).
QImage renderScorePage(const score::EngravedScore& score, int page, double dpi, double staffPoints,
                       const NotationFont& font);

}  // namespace ov::ui
