#pragma once

#include <QString>
#include <QTemporaryFile>

namespace ui {

// A file written under a temporary name in its target's folder and renamed over the target by
// commit(), so that a failure or a cancel at any point leaves an earlier file as it was.
// Destroyed without commit(), it removes the temporary file.
class ReplacingFile {
    Q_DISABLE_COPY(ReplacingFile)
public:
    // Creates the temporary file, open for writing. Throws std::runtime_error with a message for
    // the user when the folder does not exist or cannot be written.
    explicit ReplacingFile(const QString& target);
    ~ReplacingFile();

    QFile& file() { return m_temporary; }
    QString temporaryName() const { return m_temporary.fileName(); }

    // Closes the file and renames it over the target, which keeps its permissions (a new file
    // gets those of the process's umask). Throws std::runtime_error when that fails.
    void commit();

    // Throws std::runtime_error "Falha ao gravar o arquivo <target>: <reason>".
    [[noreturn]] void fail(const QString& reason) const;

private:
    QString m_target;
    QTemporaryFile m_temporary;
};

// Refuses a file whose folder is not there with "A pasta "<folder>" não existe.".
void checkFolderExists(const QString& path);

} // namespace ui
