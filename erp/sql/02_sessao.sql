-- Per-session state. Oracle keeps it in global temporary tables and package variables; here a
-- session's rows live in temporary tables or carry the session's key.

-- Key of the calling database session: backend pid plus the session's start time, so a later
-- session that happens to get the same pid never shares it. Definer rights: after SET ROLE the
-- current role may not see its own session's start time; the owner reads every session's.
CREATE FUNCTION talvo.chave_sessao()
RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.pg_backend_pid()::text || '.'
           || (extract(epoch FROM a.backend_start) * 1000000)::bigint::text
      FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a
$$;

-- Keys of every live session (dead sessions' leftovers are those whose key is not here). The
-- activity view is read once per transaction and then kept, so a session that connected since
-- would look dead: the snapshot is dropped and the view read afresh.
CREATE FUNCTION talvo.chaves_sessoes_ativas()
RETURNS SETOF text
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM pg_catalog.pg_stat_clear_snapshot();
    RETURN QUERY
    SELECT a.pid::text || '.' || (extract(epoch FROM a.backend_start) * 1000000)::bigint::text
      FROM pg_catalog.pg_stat_get_activity(NULL) a
     WHERE a.backend_start IS NOT NULL;
END
$$;

-- TALVO.TALVO_SESSION: the host's hand-over rows (connection parameters, the user's password
-- among them). As in the ERP, a temporary table of the session: no other session sees them and
-- they vanish with the session. The view reads the session's temporary table; its triggers
-- write there, creating it on first use. Caller's rights: the table is the caller's own, so
-- whatever the caller put under that name runs only with the caller's rights. The host writes
-- before enabling TALVO_USER and the module reads after it, so both roles get the table.
CREATE FUNCTION talvo.talvo_session__linhas()
RETURNS TABLE (name varchar(100), c_value varchar(4000), n_value numeric, d_value timestamp(0))
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF to_regclass('pg_temp.talvo_session_linhas') IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY SELECT t.name, t.c_value, t.n_value, t.d_value FROM pg_temp.talvo_session_linhas t;
END
$$;

CREATE VIEW talvo.talvo_session AS
    SELECT s.name, s.c_value, s.n_value, s.d_value FROM talvo.talvo_session__linhas() s;

CREATE FUNCTION talvo.talvo_session__grava()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    alvo tid;
BEGIN
    IF to_regclass('pg_temp.talvo_session_linhas') IS NULL THEN
        CREATE TEMPORARY TABLE talvo_session_linhas (
            name    varchar(100),
            c_value varchar(4000),
            n_value numeric,
            d_value timestamp(0)
        );
        -- Only this session ever reaches a temporary table; PUBLIC covers its other role.
        GRANT SELECT, INSERT, UPDATE, DELETE ON pg_temp.talvo_session_linhas TO PUBLIC;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        -- The view has no key: the row is the first one equal to OLD (duplicates are alike).
        SELECT t.ctid INTO alvo FROM pg_temp.talvo_session_linhas t
         WHERE t.name IS NOT DISTINCT FROM OLD.name AND t.c_value IS NOT DISTINCT FROM OLD.c_value
           AND t.n_value IS NOT DISTINCT FROM OLD.n_value AND t.d_value IS NOT DISTINCT FROM OLD.d_value
         LIMIT 1;
        IF alvo IS NULL THEN
            RETURN NULL;
        END IF;
    END IF;
    CASE TG_OP
        WHEN 'INSERT' THEN
            INSERT INTO pg_temp.talvo_session_linhas VALUES (NEW.name, NEW.c_value, NEW.n_value, NEW.d_value);
            RETURN NEW;
        WHEN 'UPDATE' THEN
            UPDATE pg_temp.talvo_session_linhas
               SET name = NEW.name, c_value = NEW.c_value, n_value = NEW.n_value, d_value = NEW.d_value
             WHERE ctid = alvo;
            RETURN NEW;
        ELSE
            DELETE FROM pg_temp.talvo_session_linhas WHERE ctid = alvo;
            RETURN OLD;
    END CASE;
END
$$;

CREATE TRIGGER talvo_session_grava INSTEAD OF INSERT OR UPDATE OR DELETE ON talvo.talvo_session
    FOR EACH ROW EXECUTE FUNCTION talvo.talvo_session__grava();

-- TALVO_USER enabled with its password (SET ROLE TALVO_USER IDENTIFIED BY ...). PostgreSQL lets
-- a member SET ROLE without any password, so the ERP's data is reached only by a session whose
-- key is recorded here, and only the password check records it (see ORACLE_MAPPING.md). The
-- token is also kept in the session's setting talvo.ativacao, which DISCARD ALL and RESET ALL
-- clear: a pooled connection handed to the next client is no longer enabled. The record also
-- holds the role epoch of the server's guard (erp/guarda) that its SET ROLE started: RESET ROLE
-- and SET ROLE again end it.
CREATE UNLOGGED TABLE talvo.sessao_role (
    chave_sessao    text NOT NULL,
    papel           name NOT NULL,
    usuario         name NOT NULL,
    token           text NOT NULL,
    epoca           bigint NOT NULL,
    habilitada_em   timestamptz NOT NULL DEFAULT pg_catalog.now(),
    PRIMARY KEY (chave_sessao, papel)
);

-- Checks that the role exists, the login is a member of it and an active ERP user, and only then
-- the password; records the session. Every refusal is the same error, whichever check failed,
-- so a login learns nothing about a password it could not use; the reason goes to the server
-- log only. A login's wrong passwords are slowed down after a few (talvo.senha_espera).
CREATE FUNCTION talvo.habilita_role(p_role text, p_senha text)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_papel  text := lower(p_role);
    v_chave  text := talvo.chave_sessao();
    v_motivo text;
    v_token  text;
BEGIN
    IF p_role IS NULL OR NOT EXISTS (SELECT FROM pg_catalog.pg_roles r WHERE r.rolname = v_papel) THEN
        v_motivo := 'a role não existe';
    ELSIF NOT pg_has_role(session_user, v_papel, 'MEMBER') THEN
        v_motivo := 'o login não é membro da role';
    ELSIF NOT EXISTS (SELECT FROM talvo.usuario u WHERE u.usuario = upper(session_user) AND u.ativo = 1) THEN
        v_motivo := 'o login não é um usuário ativo do ERP';
    ELSE
        PERFORM talvo.senha_espera(upper(session_user));
        IF p_senha IS NULL OR NOT EXISTS (
                SELECT FROM talvo.role_senha r
                 WHERE r.role_name = v_papel
                   AND r.hash = encode(sha256(convert_to(r.salt || p_senha, 'UTF8')), 'hex')) THEN
            v_motivo := 'senha errada';
            PERFORM talvo.senha_falhou(upper(session_user));
        END IF;
    END IF;
    IF v_motivo IS NOT NULL THEN
        RAISE LOG 'talvo: habilitação da role % recusada ao login %: %', upper(coalesce(p_role, '')), session_user, v_motivo;
        RAISE EXCEPTION 'ORA-01979: senha ausente ou inválida para a role ''%''', upper(coalesce(p_role, ''))
              USING ERRCODE = '28P01';
    END IF;
    PERFORM talvo.senha_acertou(upper(session_user));

    -- Ended sessions' records can never match a live session; they are only dropped here.
    DELETE FROM talvo.sessao_role s WHERE s.chave_sessao NOT IN (SELECT talvo.chaves_sessoes_ativas());
    v_token := gen_random_uuid()::text;
    -- The role epoch that the caller's SET ROLE, right after this check, starts (the server's
    -- guard counts one per change of role): any later change of role ends the activation.
    INSERT INTO talvo.sessao_role (chave_sessao, papel, usuario, token, epoca)
    VALUES (v_chave, v_papel, session_user, v_token, current_setting('talvo_guarda.epoca')::bigint + 1)
    ON CONFLICT (chave_sessao, papel) DO UPDATE
       SET token = EXCLUDED.token, epoca = EXCLUDED.epoca, habilitada_em = EXCLUDED.habilitada_em;
    PERFORM set_config('talvo.ativacao', v_token, false);
END
$$;

-- What the checks below were worked out for: the role epoch and the activation token. The row
-- policies run them for every statement (twice for an update), so each keeps its answer with
-- that key in a setting of the server's guard for the rest of the transaction; only the owner
-- may set it (erp/guarda). A change of role or of the token within the transaction is a new key;
-- a deactivation or a change of the user's companies takes effect at the next transaction.
-- Within a parallel query nothing is kept (no setting may change there).
--
-- True when this session enabled TALVO_USER with its password and has not reset its state
-- since, and its login is still an active ERP user (or the login is a superuser, who reaches
-- everything anyway). Never raises: the tables' policies call it, and an error there would tell
-- the caller that some row passed its own conditions.
CREATE FUNCTION talvo.role_habilitada()
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_chave    text := coalesce(current_setting('talvo_guarda.epoca', true), '') || '/'
                       || coalesce(current_setting('talvo.ativacao', true), '');
    v_guardada text := current_setting('talvo_guarda.habilitada', true);
    v_habilitada boolean;
BEGIN
    -- The answer first, then its key: the key is compared whole.
    IF v_guardada = 't ' || v_chave THEN
        RETURN true;
    ELSIF v_guardada = 'f ' || v_chave THEN
        RETURN false;
    END IF;
    v_habilitada := EXISTS (SELECT FROM talvo.sessao_role s
                             WHERE s.chave_sessao = talvo.chave_sessao() AND s.papel = 'talvo_user'
                               AND s.token = current_setting('talvo.ativacao', true)
                               AND s.epoca = current_setting('talvo_guarda.epoca', true)::bigint
                               AND EXISTS (SELECT FROM talvo.usuario u WHERE u.usuario = upper(session_user) AND u.ativo = 1))
                 OR EXISTS (SELECT FROM pg_catalog.pg_roles r WHERE r.rolname = session_user AND r.rolsuper);
    IF current_setting('talvo_guarda.paralelo') = 'off' THEN
        PERFORM set_config('talvo_guarda.habilitada', CASE WHEN v_habilitada THEN 't ' ELSE 'f ' END || v_chave, true);
    END IF;
    RETURN v_habilitada;
END
$$;

-- The packages' check: talvo.role_habilitada, refusing with ORA-01031.
CREATE FUNCTION talvo.exige_role_habilitada()
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF talvo.role_habilitada() THEN
        RETURN true;
    END IF;
    RAISE EXCEPTION 'ORA-01031: privilégios insuficientes: a role TALVO_USER não foi habilitada com a sua senha nesta sessão.'
          USING ERRCODE = '42501';
END
$$;

-- Companies the logged-in user may see (every one for todas_empresas = 1); none when the
-- session has not enabled the role. Never raises (the policies call it). Kept for the rest of
-- the transaction like talvo.role_habilitada.
CREATE FUNCTION talvo.empresas_sessao()
RETURNS numeric[]
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_chave     text := coalesce(current_setting('talvo_guarda.epoca', true), '') || '/'
                        || coalesce(current_setting('talvo.ativacao', true), '');
    v_guardadas text := current_setting('talvo_guarda.empresas', true);
    v_espaco    integer := position(' ' IN v_guardadas);
    v_empresas  numeric[];
BEGIN
    -- The list (no blanks in it) first, then its key: the key is compared whole.
    IF v_espaco > 0 AND substr(v_guardadas, v_espaco + 1) = v_chave THEN
        RETURN left(v_guardadas, v_espaco - 1)::numeric[];
    END IF;
    IF NOT talvo.role_habilitada() THEN
        v_empresas := '{}';
    ELSE
        v_empresas := (SELECT coalesce(array_agg(e.codigo_empresa ORDER BY e.codigo_empresa), '{}')
          FROM talvo_fis.empresa e
          JOIN talvo.usuario u ON u.usuario = upper(session_user) AND u.ativo = 1
         WHERE u.todas_empresas = 1
            OR EXISTS (SELECT FROM talvo.usuario_empresa ue
                        WHERE ue.usuario = u.usuario AND ue.codigo_empresa = e.codigo_empresa));
    END IF;
    IF current_setting('talvo_guarda.paralelo') = 'off' THEN
        PERFORM set_config('talvo_guarda.empresas', v_empresas::text || ' ' || v_chave, true);
    END IF;
    RETURN v_empresas;
END
$$;

-- The packages' form: requires the role (ORA-01031).
CREATE FUNCTION talvo.empresas_permitidas()
RETURNS numeric[]
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM talvo.exige_role_habilitada();
    RETURN talvo.empresas_sessao();
END
$$;
