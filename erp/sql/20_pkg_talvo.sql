-- TALVO.PKG_TALVO and the session set-up routines: role, NLS parameters, current company,
-- rights of the logged-in user and the companies it may see.
-- Rights follow the login (session_user): SET ROLE TALVO_USER changes current_user, not who logged in.

-- SET ROLE <role> IDENTIFIED BY <password>. Not a definer-rights routine: the SET ROLE must
-- act on the caller's session. talvo.habilita_role checks the password, the membership and the
-- ERP user, and records the session as one that enabled the role.
CREATE PROCEDURE talvo.set_role_identified(p_role text, p_senha text)
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM talvo.habilita_role(p_role, p_senha);
    -- A statement of its own, so that the guard counts exactly the epoch the check recorded.
    EXECUTE format('SET ROLE %I', lower(p_role));
END
$$;

-- NLS parameters of the session: Brazilian day-month-year reading of dates, ISO output (what the
-- access layer parses), and the Oracle NLS values for code that asks for them.
CREATE PROCEDURE talvo.set_nls_parameters()
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM set_config('DateStyle', 'ISO, DMY', false);
    PERFORM set_config('talvo.nls_language', 'BRAZILIAN PORTUGUESE', false);
    PERFORM set_config('talvo.nls_territory', 'BRAZIL', false);
    PERFORM set_config('talvo.nls_date_format', 'DD/MM/YYYY', false);
    PERFORM set_config('talvo.nls_numeric_characters', ',.', false);
END
$$;

-- Current company of the session (NULL until set; setting NULL clears it).
CREATE PROCEDURE talvo.pkg_talvo__set_empresa(p_codigo_empresa numeric)
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM set_config('talvo.empresa', coalesce(p_codigo_empresa::text, ''), false);
END
$$;

-- The access layer binds numbers as numeric. Callers that pass float8 explicitly need a twin:
-- PostgreSQL does not turn float8 into numeric when it looks for a routine.
CREATE PROCEDURE talvo.pkg_talvo__set_empresa(p_codigo_empresa double precision)
LANGUAGE sql
AS $$ CALL talvo.pkg_talvo__set_empresa(p_codigo_empresa::numeric) $$;

CREATE FUNCTION talvo.pkg_talvo__get_empresa()
RETURNS numeric
LANGUAGE sql STABLE
AS $$
    SELECT nullif(current_setting('talvo.empresa', true), '')::numeric
$$;

-- Rights of the logged-in user: 1 = denied, NULL = allowed. A login that is not an active ERP
-- user is denied everything.
CREATE FUNCTION talvo.pkg_talvo__direito(p_acao text)
RETURNS numeric
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    u talvo.usuario%ROWTYPE;
BEGIN
    SELECT * INTO u FROM talvo.usuario WHERE usuario = upper(session_user);
    IF NOT FOUND OR u.ativo <> 1 THEN
        RETURN 1;
    END IF;
    RETURN CASE p_acao WHEN 'INSERT' THEN u.no_insert
                       WHEN 'UPDATE' THEN u.no_update
                       WHEN 'DELETE' THEN u.no_delete END;
END
$$;

CREATE FUNCTION talvo.pkg_talvo__get_no_insert() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT talvo.pkg_talvo__direito('INSERT') $$;
CREATE FUNCTION talvo.pkg_talvo__get_no_update() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT talvo.pkg_talvo__direito('UPDATE') $$;
CREATE FUNCTION talvo.pkg_talvo__get_no_delete() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT talvo.pkg_talvo__direito('DELETE') $$;

-- 1 when the logged-in user may see the company, otherwise 0 (ORA-01031 without the role).
CREATE FUNCTION talvo.permissao_empresa(p_codigo_empresa numeric)
RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN talvo.exige_role_habilitada() AND EXISTS (
        SELECT FROM talvo.usuario u
         WHERE u.usuario = upper(session_user) AND u.ativo = 1
           AND EXISTS (SELECT FROM talvo_fis.empresa e WHERE e.codigo_empresa = p_codigo_empresa)
           AND (u.todas_empresas = 1
                OR EXISTS (SELECT FROM talvo.usuario_empresa ue
                            WHERE ue.usuario = u.usuario AND ue.codigo_empresa = p_codigo_empresa)))
    THEN 1 ELSE 0 END::numeric
$$;

CREATE FUNCTION talvo.permissao_empresa(p_codigo_empresa double precision)
RETURNS numeric
LANGUAGE sql STABLE
AS $$ SELECT talvo.permissao_empresa(p_codigo_empresa::numeric) $$;
