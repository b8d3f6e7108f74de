#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

namespace module {

// The module's application object: owns every screen and data module the module creates.
// Widgets cannot have a plain QObject as their Qt parent, so ownership is kept here: an owned
// object destroyed elsewhere (a screen closed with delete-on-close) is simply forgotten.
class ModuleApplication : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ModuleApplication)
public:
    explicit ModuleApplication(QObject* parent = nullptr);
    // Destroys every object it still owns, the latest first.
    ~ModuleApplication() override;

    // Takes ownership of object (a top-level widget or a parentless QObject); returns it.
    template <typename T>
    T* own(T* object)
    {
        adopt(object);
        return object;
    }
    // True while object is alive and owned here.
    bool owns(const QObject* object) const;
    // Live owned objects in creation order.
    std::vector<QObject*> ownedObjects() const;
    // Destroys one owned object now (no-op when it is not owned or already gone).
    void destroy(QObject* object);

private:
    void adopt(QObject* object);
    std::vector<QPointer<QObject>> m_owned;
};

} // namespace module
