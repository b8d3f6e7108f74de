#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

// One-value lookups on the server, each on a temporary query over the alias Data_Base that is
// freed before returning. Database failures propagate as db::DatabaseError unless said otherwise.
// Variants: invalid QVariant = Null; numbers arrive as double.

// Reads and deletes the host's "*BDE*" rows of talvo.talvo_session; returns them as
// "NAME=value" lines, each followed by a line break (empty when there were none).
QString LeParametrosSessao();

// Legal name of the company, ASCII letters upper-cased; "<Todas>" for codigo <= 0 (no database
// access); empty when there is no such company.
QString BuscaNomeEmpresa(double codigo);

// Logo of the session's current company; none when there is no row, no logo, a stored value
// that is not a picture, or any failure (never throws).
std::optional<QImage> CarregaLogotipo();

// Database user of the session.
QString UsuarioAtual();

// First column of "SELECT campo FROM tabela WHERE campoChave = :1 [AND (condicao)]" with the key
// bound as text; Null when no row. tabela, campo, campoChave and condicao are the caller's
// constants, never user input.
QVariant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave,
                    const QString& condicao, const QVariant& valorChave);

// Column of the first row of TALVO.CONFIG_TALVO; Null when the table is empty.
QVariant BuscaConfiguracao(const QString& coluna);

// Current company code of the session as an int (0 when none).
QVariant EmpresaAtual();

// The database server's date and time.
QDateTime DataHoraServidor();

// Copy of seVerdadeiro when condicao converts to true, of seFalso otherwise. Conversion: a
// Boolean as is; a number (or date) true when non-zero; a text "True"/"False" (any case) or a
// number in text. Throws std::invalid_argument for Null or any other value.
QVariant IIf(const QVariant& condicao, const QVariant& seVerdadeiro, const QVariant& seFalso);
