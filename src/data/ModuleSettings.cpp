/*
 * Finds the folder of the binary this code runs in and obtains the password for the module's SET
 * ROLE statement. The environment variable wins, and the INI file beside the binary is read only
 * when the variable is unset or empty. A value from either source goes through the same two checks
 * at the end, and failing one throws.
 */
#include "data/ModuleSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <dlfcn.h>
#include <sys/stat.h>

#include <stdexcept>

namespace ModuleSettings {

QString moduleFolder()
{
    Dl_info info{};
    // dladdr tells which loaded binary contains the address of this very function, so a shared
    // library gets its own folder and not the host program's. The working directory serves only
    // when that lookup fails.
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString configurationFile()
{
    return QDir(moduleFolder()).filePath(QStringLiteral("conta_corrente_produto.ini"));
}

QString rolePassword()
{
    QString password = qEnvironmentVariable("TALVO_ROLE_PASSWORD");
    if (password.isEmpty()) {
        const QString file = configurationFile();
        if (QFileInfo::exists(file)) {
            // A file that holds a secret is refused when anyone but its owner may read it.
            struct stat st {};
            // The mask covers every group and other permission bit: mode 0600 passes, while 0640
            // leaves 0040 and is refused. A file whose mode cannot be read is refused too.
            if (::stat(QFile::encodeName(file).constData(), &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
                throw std::runtime_error(
                    "O arquivo de configuração " + file.toStdString()
                    + " pode ser lido ou alterado por outros usuários e guarda a senha da role TALVO_USER: "
                      "permita o acesso somente ao seu dono (chmod 600).");
            QSettings settings(file, QSettings::IniFormat);
            password = settings.value(QStringLiteral("Database/RolePassword")).toString();
        }
    }
    // A missing file, a missing key and an empty key all end here, since each leaves password
    // empty.
    if (password.isEmpty())
        throw std::runtime_error(
            "Senha da role TALVO_USER não configurada: defina TALVO_ROLE_PASSWORD ou RolePassword na seção "
            "[Database] de conta_corrente_produto.ini ao lado do módulo.");
    // It is written into the module's SET ROLE statement, so it must stay one plain word.
    static const QRegularExpression plainWord(QStringLiteral("^[A-Za-z0-9]+$"));
    if (!plainWord.match(password).hasMatch())
        throw std::runtime_error(
            "Senha da role TALVO_USER inválida na configuração do módulo: use apenas letras sem acento (A-Z, a-z) "
            "e dígitos (0-9).");
    return password;
}

} // namespace ModuleSettings
