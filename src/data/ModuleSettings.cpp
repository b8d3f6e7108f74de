#include "data/ModuleSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <dlfcn.h>

#include <stdexcept>

namespace ModuleSettings {

QString moduleFolder()
{
    Dl_info info{};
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
            QSettings settings(file, QSettings::IniFormat);
            password = settings.value(QStringLiteral("Database/RolePassword")).toString();
        }
    }
    if (password.isEmpty())
        throw std::runtime_error(
            "Senha da role TALVO_USER não configurada: defina TALVO_ROLE_PASSWORD ou RolePassword na seção "
            "[Database] de conta_corrente_produto.ini ao lado do módulo.");
    // It becomes part of the SET ROLE statement, so it must stay a single plain word.
    static const QRegularExpression plainWord(QStringLiteral("^[A-Za-z0-9_$#]+$"));
    if (!plainWord.match(password).hasMatch())
        throw std::runtime_error("Senha da role TALVO_USER inválida na configuração do módulo: use apenas letras e dígitos.");
    return password;
}

} // namespace ModuleSettings
