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

-- Keys of every live session (dead sessions' leftovers are those whose key is not here).
CREATE FUNCTION talvo.chaves_sessoes_ativas()
RETURNS SETOF text
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.pid::text || '.' || (extract(epoch FROM a.backend_start) * 1000000)::bigint::text
      FROM pg_catalog.pg_stat_get_activity(NULL) a
     WHERE a.backend_start IS NOT NULL
$$;

-- TALVO.TALVO_SESSION: the host's hand-over rows (connection parameters, the user's password
-- among them). As in the ERP, a temporary table of the session: no other session sees them and
-- they vanish with the session. The view reads the session's temporary table; its triggers
-- write there, creating it on first use.
CREATE FUNCTION talvo.talvo_session__linhas()
RETURNS TABLE (name varchar(100), c_value varchar(4000), n_value numeric, d_value timestamp(0))
LANGUAGE plpgsql STABLE SECURITY DEFINER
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
LANGUAGE plpgsql SECURITY DEFINER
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
