#pragma once

#include <QString>

// Settings of the module's own deployment, not the host's.
namespace ModuleSettings {

// Folder of the binary that holds the module's code (the shared library, or a test program).
QString moduleFolder();

// Path of the configuration file beside the module: conta_corrente_produto.ini.
QString configurationFile();

// Password of the application role TALVO_USER: the environment variable TALVO_ROLE_PASSWORD,
// else the key RolePassword of section [Database] in the configuration file, which is refused
// when its group or others have any access to it. Throws std::runtime_error when it is missing,
// refused or not a plain word of letters and digits (it enters the SET ROLE statement's text).
// The password itself never appears in a message.
QString rolePassword();

} // namespace ModuleSettings
