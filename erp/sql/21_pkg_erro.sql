-- TALVO.PKG_ERRO.MENSAGEM_ERRO: the user's message for a technical error text.
-- The text is the server's whole message (several lines: ERROR, DETAIL, CONTEXT ...). The rules
-- are tried in order; the first pattern that matches gives the message, with {n} replaced by
-- the pattern's n-th group and {Un} by the same in upper case. A text no rule knows is returned
-- unchanged unless it is a database error (an ORA- code, or the server's error fields).

CREATE TABLE talvo.erro_traducao (
    ordem       integer PRIMARY KEY,
    padrao      text NOT NULL,      -- regular expression, case-insensitive
    mensagem    text NOT NULL
);

INSERT INTO talvo.erro_traducao (ordem, padrao, mensagem) VALUES
-- Application errors of the ERP's own packages carry their Portuguese text.
(10,  'ORA-(20\d{3}):[ \t]*([^\n]*[^\s])',                       '{2}'),
(20,  'ORA-(01979|01924|01919):[ \t]*([^\n]*[^\s])',             '{2}'),
-- Unique keys.
(100, 'duplicate key value violates unique constraint "([^"]+)".*Key \(([^)]*)\)=\(([^\n]*)\) already exists',
      'Registro duplicado: já existe um registro com {U2} = {3}.'),
(101, 'duplicate key value violates unique constraint "([^"]+)"',
      'Registro duplicado: já existe um registro com esta chave ({U1}).'),
(102, 'ORA-00001:[^\n]*\(([^)]*)\)',
      'Registro duplicado: já existe um registro com esta chave ({U1}).'),
-- Foreign keys: a reference to something that does not exist...
(110, 'insert or update on table "([^"]+)" violates foreign key constraint "([^"]+)".*Key \(([^)]*)\)=\(([^\n]*)\) is not present in table "([^"]+)"',
      'Valor não cadastrado: {U3} = {4} não existe em {U5}.'),
(111, 'insert or update on table "([^"]+)" violates foreign key constraint "([^"]+)"',
      'Valor não cadastrado: a referência exigida por {U2} não existe.'),
(112, 'ORA-02291:[^\n]*\(([^)]*)\)',
      'Valor não cadastrado: a referência exigida por {U1} não existe.'),
-- ... and a row still referenced by others.
(120, 'update or delete on table "([^"]+)" violates foreign key constraint "([^"]+)" on table "([^"]+)"',
      'Não é possível excluir ou alterar este registro de {U1}: existem registros que dependem dele em {U3}.'),
(121, 'ORA-02292:[^\n]*\(([^)]*)\)',
      'Não é possível excluir ou alterar este registro: existem registros que dependem dele ({U1}).'),
-- Required fields.
(130, 'null value in column "([^"]+)"',
      'O campo {U1} é de preenchimento obrigatório.'),
(131, 'ORA-01400:[^\n]*\(([^)]*)\)',
      'O campo {U1} é de preenchimento obrigatório.'),
-- Check rules.
(140, 'violates check constraint "([^"]+)"',
      'Valor inválido: a regra {U1} não foi respeitada.'),
(141, 'ORA-02290:[^\n]*\(([^)]*)\)',
      'Valor inválido: a regra {U1} não foi respeitada.'),
-- Values too large.
(150, 'value too long for type character(?: varying)?\((\d+)\)',
      'Valor maior que o tamanho permitido: o campo aceita no máximo {1} caracteres.'),
(151, 'ORA-12899:[^\n]*column ([^ ]+) \(actual: (\d+), maximum: (\d+)\)',
      'Valor maior que o tamanho permitido em {U1}: informados {2} caracteres, máximo {3}.'),
(152, 'numeric field overflow|ORA-01438',
      'Valor numérico maior que o permitido para o campo.'),
(153, '(?:integer|bigint|smallint) out of range',
      'Valor numérico fora do intervalo permitido.'),
-- Numbers and dates that cannot be read.
(160, 'invalid input syntax for type (?:numeric|integer|bigint|smallint|double precision|real): "([^"]*)"',
      'Número inválido: "{1}".'),
(161, 'ORA-01722',
      'Número inválido.'),
(170, 'invalid input syntax for type (?:date|timestamp|time)[^:]*: "([^"]*)"',
      'Data inválida: "{1}".'),
(171, 'date/time field value out of range: "([^"]*)"',
      'Data inválida: "{1}".'),
(172, 'ORA-018(?:30|39|43|47|61)',
      'Data inválida.'),
(180, 'division by zero|ORA-01476',
      'Divisão por zero no cálculo.'),
-- Connection.
(200, 'server closed the connection unexpectedly|no connection to the server|terminating connection|connection to server [^\n]* failed|could not (?:connect to|receive data from|send data to) server|SSL connection has been closed unexpectedly|ORA-03113|ORA-03114|ORA-03135|ORA-12541|ORA-12170',
      'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
-- Rights.
(210, 'permission denied|must be owner of|ORA-01031',
      'Usuário sem permissão para executar esta operação. Solicite acesso ao administrador do sistema.'),
-- Locks and cancellations.
(220, 'deadlock detected|could not obtain lock|lock timeout|ORA-00060|ORA-00054',
      'O registro está sendo alterado por outro usuário. Aguarde alguns instantes e tente novamente.'),
(230, 'canceling statement due to (?:statement timeout|user request)|ORA-01013',
      'A operação foi cancelada antes de terminar.');

CREATE FUNCTION talvo.pkg_erro__mensagem_erro(p_texto text)
RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    regra record;
    partes text[];
    resultado text;
    i int;
BEGIN
    IF coalesce(btrim(p_texto), '') <> '' THEN
        FOR regra IN SELECT padrao, mensagem FROM talvo.erro_traducao ORDER BY ordem LOOP
            partes := regexp_match(p_texto, regra.padrao, 'i');
            IF partes IS NOT NULL THEN
                resultado := regra.mensagem;
                FOR i IN REVERSE coalesce(array_length(partes, 1), 0)..1 LOOP
                    resultado := replace(resultado, '{U' || i || '}', upper(coalesce(partes[i], '')));
                    resultado := replace(resultado, '{' || i || '}', coalesce(partes[i], ''));
                END LOOP;
                RETURN resultado;
            END IF;
        END LOOP;
        -- No rule knows it. Without an Oracle error code and without the server's error fields
        -- it is the application's own message, which reaches the user in its own words.
        IF p_texto ~ '[^[:space:]]'
           AND p_texto !~ 'ORA-[0-9]{5}'
           AND p_texto !~ '(^|\n)[ \t]*(ERRO|ERROR|FATAL|PANIC|DETAIL|DETALHE|HINT|DICA|CONTEXT|CONTEXTO|STATEMENT|QUERY|LINE [0-9]+|LINHA [0-9]+):' THEN
            RETURN p_texto;
        END IF;
    END IF;
    RETURN 'Ocorreu um erro não previsto ao executar a operação. Copie as informações técnicas '
        || '(botão direito sobre esta mensagem) e envie-as ao suporte do sistema.';
END
$$;
