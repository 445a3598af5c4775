#pragma once
// Overwriting the characters of a QString that held a secret. Qt copies strings freely, so this
// reaches only the copy at hand: use it on a copy no widget shares any more.

#include <QString>
#include <algorithm>

namespace ketl {

inline void WipeQString(QString& text) {
    if (!text.isEmpty()) {
        QChar* data = text.data();  // detaches only if someone still shares it
        std::fill(data, data + text.size(), QChar(u'\0'));
    }
    text.clear();
}

}  // namespace ketl
