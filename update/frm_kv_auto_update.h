#pragma once
// The small window shown while an update's files are examined and downloaded: a status line
// and a progress bar from 0 to 1,000.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace ketl {

struct HttpRequestOptions;

class TfrmKvAutoUpdate : public QWidget {
public:
    explicit TfrmKvAutoUpdate(QWidget* parent = nullptr);

    // Sets and repaints the status line only when the text differs from the current one;
    // true when it changed.
    bool SetStatusText(const QString& text);
    // Moves the bar, repaints it and lets the window handle its pending events.
    void SetProgress(int position);

    // Lets a download drive the bar: it is shown when the reply starts and moves from 0 to
    // 1,000 as the bytes arrive, and the window stays alive while the download runs.
    void AttachTo(HttpRequestOptions& options);

    QLabel* lbProgress;
    QProgressBar* pbProgress;
};

}  // namespace ketl
