/*
 * Writes a file so that its target changes only in one final step. The constructor checks the
 * folder and opens a temporary file there, the caller writes through file(), and commit() flushes,
 * sets permissions and renames. Failures in these steps go through fail(), except a missing
 * folder, which checkFolderExists() reports with its own message before anything is created. An
 * object destroyed before the rename takes its temporary file with it.
 */
#include "ui/ReplacingFile.h"
#include "ui/Language.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ui {

namespace {

// Permissions a new file gets from the process's umask (the temporary file starts private).
QFileDevice::Permissions newFilePermissions()
{
    // umask() can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022 leaves 0644: the owner reads and writes, group and others only read.
    const mode_t mode = 0666 & ~mask;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther}};
    QFileDevice::Permissions permissions;
    for (const auto& [bit, flag] : bits) {
        if (mode & bit)
            permissions |= flag;
    }
    return permissions;
}

QString reasonOf(const QFileDevice& file)
{
    if (file.error() == QFileDevice::PermissionsError)
        return ui::languageText("sem permissão para gravar na pasta", "sin permiso para grabar en la carpeta",
                                "no permission to write to the folder");
    return file.errorString();
}

} // namespace

void checkFolderExists(const QString& path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        throw std::runtime_error(QStringLiteral("A pasta \"%1\" não existe.")
                                     .arg(QDir::toNativeSeparators(folder.absoluteFilePath()))
                                     .toStdString());
}

ReplacingFile::ReplacingFile(const QString& target)
    : m_target(target)
{
    checkFolderExists(target);
    const QFileInfo info(target);
    // For "r.pdf" this gives a hidden ".r.pdf.XXXXXX" beside it; the same folder keeps the rename
    // within one file system.
    m_temporary.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!m_temporary.open())
        fail(reasonOf(m_temporary));
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::fail(const QString& reason) const
{
    throw std::runtime_error(ui::languageText("Falha ao gravar o arquivo %1: %2", "Falla al grabar el archivo %1: %2",
                                              "Failed to write the file %1: %2")
                                 .arg(QDir::toNativeSeparators(m_target), reason)
                                 .toStdString());
}

void ReplacingFile::commit()
{
    if (m_temporary.isOpen()) {
        // A full disk shows at the flush.
        if (!m_temporary.flush() || m_temporary.error() != QFileDevice::NoError)
            fail(reasonOf(m_temporary));
        m_temporary.close();
    }
    const QFileInfo target(m_target);
    // Set before the rename, so the target never appears with the temporary file's private
    // permissions.
    m_temporary.setPermissions(target.exists() ? QFile::permissions(m_target) : newFilePermissions());
    if (std::rename(QFile::encodeName(m_temporary.fileName()).constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Until here the destructor still deletes the temporary file, also when fail() throws above.
    m_temporary.setAutoRemove(false);
}

} // namespace ui
