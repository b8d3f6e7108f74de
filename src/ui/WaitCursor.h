#pragma once

#include <QtGlobal>

namespace ui {

// The SQL-wait cursor for the lifetime of the object (an application override cursor), restored
// also when the scope ends by an exception. Nests.
class WaitCursor {
    Q_DISABLE_COPY(WaitCursor)
public:
    WaitCursor();
    ~WaitCursor();
};

// Lets the interface repaint and handle pending events (the module starts no threads).
void processEvents();

} // namespace ui
