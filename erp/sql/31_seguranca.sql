-- What the ERP's screens enforce, enforced by the database for every login: the user's insert,
-- update and delete rights, and a slowed-down role password check.

-- NO_INSERT / NO_UPDATE / NO_DELETE of the login (talvo.usuario) refuse the statement, whether or
-- not it touches a row. The packages (run as the owner) and the loader (a superuser) are not ERP
-- users' statements.
CREATE FUNCTION talvo.exige_direito()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF current_user = 'talvo_dono'
       OR EXISTS (SELECT FROM pg_catalog.pg_roles r WHERE r.rolname = current_user AND r.rolsuper) THEN
        RETURN NULL;
    END IF;
    IF talvo.pkg_talvo__direito(TG_OP) = 1 THEN
        RAISE EXCEPTION 'ORA-01031: privilégios insuficientes: o usuário % não tem direito de %.',
              upper(session_user),
              CASE TG_OP WHEN 'INSERT' THEN 'incluir' WHEN 'UPDATE' THEN 'alterar' ELSE 'excluir' END
              || ' registros em ' || upper(TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME)
              USING ERRCODE = '42501';
    END IF;
    RETURN NULL;
END
$$;
GRANT EXECUTE ON FUNCTION talvo.exige_direito() TO talvo_user;

-- Every ERP table the application role may change.
DO $$
DECLARE
    t record;
BEGIN
    FOR t IN SELECT DISTINCT c.oid::regclass AS tabela
               FROM pg_catalog.pg_class c
               JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname IN ('talvo', 'talvo_mat', 'talvo_ven', 'talvo_pcp', 'talvo_fis')
                AND c.relkind IN ('r', 'p')
                AND (has_table_privilege('talvo_user', c.oid, 'INSERT')
                     OR has_table_privilege('talvo_user', c.oid, 'UPDATE')
                     OR has_table_privilege('talvo_user', c.oid, 'DELETE')
                     OR has_any_column_privilege('talvo_user', c.oid, 'INSERT')
                     OR has_any_column_privilege('talvo_user', c.oid, 'UPDATE'))
    LOOP
        EXECUTE format('CREATE TRIGGER direitos_usuario BEFORE INSERT OR UPDATE OR DELETE ON %s'
                       ' FOR EACH STATEMENT EXECUTE FUNCTION talvo.exige_direito()', t.tabela);
    END LOOP;
END
$$;

-- Wrong role passwords per ERP user. A failed check raises, and its transaction is rolled back
-- with everything it wrote, so the count lives in a sequence of the user's (sequences are not
-- rolled back); the table says which one, and where the count stood at the last right password.
CREATE TABLE talvo.senha_falhas (
    usuario     varchar(30) PRIMARY KEY REFERENCES talvo.usuario ON DELETE CASCADE,
    contador    regclass NOT NULL,
    base        bigint NOT NULL DEFAULT 0
);

CREATE FUNCTION talvo.senha_falhas__cria()
RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_nome text := 'senha_falhas_' || md5(NEW.usuario);
BEGIN
    EXECUTE format('CREATE SEQUENCE IF NOT EXISTS talvo.%I', v_nome);
    INSERT INTO talvo.senha_falhas (usuario, contador, base)
    VALUES (NEW.usuario, ('talvo.' || quote_ident(v_nome))::regclass,
            coalesce(pg_sequence_last_value(('talvo.' || quote_ident(v_nome))::regclass), 0))
    ON CONFLICT (usuario) DO NOTHING;
    RETURN NULL;
END
$$;
CREATE TRIGGER senha_falhas_cria AFTER INSERT ON talvo.usuario
    FOR EACH ROW EXECUTE FUNCTION talvo.senha_falhas__cria();
-- The users the loader registered before.
DO $$
DECLARE
    u text;
BEGIN
    FOR u IN SELECT usuario FROM talvo.usuario LOOP
        EXECUTE format('CREATE SEQUENCE IF NOT EXISTS talvo.%I', 'senha_falhas_' || md5(u));
        INSERT INTO talvo.senha_falhas (usuario, contador)
        VALUES (u, ('talvo.' || quote_ident('senha_falhas_' || md5(u)))::regclass);
    END LOOP;
END
$$;

-- Wrong passwords since the last right one.
CREATE FUNCTION talvo.senha_falhas_seguidas(p_usuario text)
RETURNS bigint
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(pg_sequence_last_value(f.contador), 0) - f.base
      FROM talvo.senha_falhas f WHERE f.usuario = p_usuario
$$;

-- Seconds the next check of the user waits: none for the first three wrong passwords, then half
-- a second doubling with each one, up to 30 s.
CREATE FUNCTION talvo.senha_atraso(p_usuario text)
RETURNS double precision
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN n < 3 THEN 0 ELSE least(0.5 * power(2, least(n - 3, 10)), 30) END
      FROM (SELECT coalesce(talvo.senha_falhas_seguidas(p_usuario), 0) AS n) f
$$;

CREATE FUNCTION talvo.senha_espera(p_usuario text)
RETURNS void
LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_atraso double precision := talvo.senha_atraso(p_usuario);
BEGIN
    IF v_atraso > 0 THEN
        PERFORM pg_sleep(v_atraso);
    END IF;
END
$$;

CREATE FUNCTION talvo.senha_falhou(p_usuario text)
RETURNS void
LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM nextval(f.contador) FROM talvo.senha_falhas f WHERE f.usuario = p_usuario;
END
$$;

CREATE FUNCTION talvo.senha_acertou(p_usuario text)
RETURNS void
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE talvo.senha_falhas f SET base = coalesce(pg_sequence_last_value(f.contador), 0)
     WHERE f.usuario = p_usuario AND f.base <> coalesce(pg_sequence_last_value(f.contador), 0)
$$;
