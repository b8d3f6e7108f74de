-- TALVO_FIS.PKG_INCONSISTENCIA_CONTABIL: inconsistencies of the online accounting run (CTB_ONLINE).
--
-- When the run refuses an operation (the stock recalculation of a period that touches a closed
-- accounting period), it remembers what failed in the package state of the session and raises
-- its error; the failed transaction is rolled back. GRAVA_INCONSISTENCIA then records the
-- movements that make the failure, in TALVO_FIS.INCONSISTENCIA_CONTABILIZACAO (the session's
-- rows only); ZERA_INCONSISTENCIA forgets the failure.
--
-- Oracle package variables survive a rollback. The PostgreSQL stand-in that does too, and ends
-- with the session, is a session-level advisory lock: the failure is held as shared advisory
-- locks of this session, key (namespace, value):
--     730101: first day of the failed period, as days since 2000-01-01
--     730102: last day of the failed period, likewise
--     730103: company code (0 = every company the user may see)
-- Shared locks never block one another, so sessions do not interfere.

CREATE FUNCTION talvo_fis.pkg_inconsistencia_contabil__dias(p_data timestamp)
RETURNS integer
LANGUAGE sql IMMUTABLE
RETURN (p_data::date - date '2000-01-01');

-- pg_locks shows the two int4 keys as unsigned oids.
CREATE FUNCTION talvo_fis.pkg_inconsistencia_contabil__chave(p_oid oid)
RETURNS integer
LANGUAGE sql IMMUTABLE
RETURN (p_oid::bigint - CASE WHEN p_oid::bigint >= 2147483648 THEN 4294967296 ELSE 0 END)::integer;

-- Forgets the failure remembered by this session.
CREATE PROCEDURE talvo_fis.pkg_inconsistencia_contabil__zera_inconsistencia()
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l record;
BEGIN
    FOR l IN SELECT k.classid::bigint::int AS a, talvo_fis.pkg_inconsistencia_contabil__chave(k.objid) AS b
               FROM pg_catalog.pg_locks k
              WHERE k.locktype = 'advisory' AND k.pid = pg_backend_pid() AND k.objsubid = 2
                AND k.mode = 'ShareLock' AND k.classid::bigint IN (730101, 730102, 730103)
    LOOP
        PERFORM pg_advisory_unlock_shared(l.a, l.b);
    END LOOP;
END
$$;

-- Remembers a failure of the accounting run (called by the packages that raise CTB_ONLINE).
CREATE PROCEDURE talvo_fis.pkg_inconsistencia_contabil__registra_falha(
    p_data_inicial timestamp, p_data_final timestamp, p_codigo_empresa numeric)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    CALL talvo_fis.pkg_inconsistencia_contabil__zera_inconsistencia();
    PERFORM pg_advisory_lock_shared(730101, talvo_fis.pkg_inconsistencia_contabil__dias(p_data_inicial));
    PERFORM pg_advisory_lock_shared(730102, talvo_fis.pkg_inconsistencia_contabil__dias(p_data_final));
    PERFORM pg_advisory_lock_shared(730103, coalesce(p_codigo_empresa, 0)::int);
END
$$;

-- Records the inconsistencies of the failure this session remembers (none when there is none):
-- every movement of the failed period that lies in a closed accounting period of the company.
-- A new recording replaces the session's previous one. At most v_maximo rows per session (the
-- last one then says that more exist), so no session can fill the table.
CREATE PROCEDURE talvo_fis.pkg_inconsistencia_contabil__grava_inconsistencia()
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ini      timestamp;
    v_fim      timestamp;
    v_empresa  numeric;
    v_chave    text := talvo.chave_sessao();
    v_permitidas numeric[] := talvo.empresas_permitidas();
    v_maximo   constant integer := 1000;
    v_gravadas bigint;
BEGIN
    -- Leftovers of sessions that ended without emptying their rows.
    DELETE FROM talvo_fis.inconsistencia_contabilizacao_sessao i
     WHERE i.chave_sessao NOT IN (SELECT talvo.chaves_sessoes_ativas());

    SELECT date '2000-01-01' + max(CASE WHEN k.classid::bigint = 730101 THEN talvo_fis.pkg_inconsistencia_contabil__chave(k.objid) END),
           date '2000-01-01' + max(CASE WHEN k.classid::bigint = 730102 THEN talvo_fis.pkg_inconsistencia_contabil__chave(k.objid) END) + 1,
           max(CASE WHEN k.classid::bigint = 730103 THEN talvo_fis.pkg_inconsistencia_contabil__chave(k.objid) END)
      INTO v_ini, v_fim, v_empresa
      FROM pg_catalog.pg_locks k
     WHERE k.locktype = 'advisory' AND k.pid = pg_backend_pid() AND k.objsubid = 2
       AND k.mode = 'ShareLock' AND k.classid::bigint IN (730101, 730102, 730103);
    IF v_ini IS NULL OR v_fim IS NULL THEN
        RETURN;
    END IF;

    DELETE FROM talvo_fis.inconsistencia_contabilizacao_sessao i WHERE i.chave_sessao = v_chave;

    INSERT INTO talvo_fis.inconsistencia_contabilizacao_sessao
           (chave_sessao, codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT v_chave, c.codigo_empresa, c.data_saldo, c.sequencial_material, c.especie, c.documento,
           -- The cause leads, so that a description cut to the grid's width still says why.
           left(format('Período contábil %s fechado em %s por %s: a contabilização on-line não pode refazer '
                       'os lançamentos do movimento %s (%s de %s %s de %s, almoxarifado %s).%s',
                       to_char(p.data_inicial, 'MM/YYYY'), to_char(p.data_fechamento, 'DD/MM/YYYY'),
                       coalesce(p.usuario_fechamento, '?'),
                       c.sequencial_material,
                       CASE c.operacao WHEN 'E' THEN 'entrada' ELSE 'saída' END,
                       replace(to_char(c.quantidade, 'FM999999999990.000'), '.', ','),
                       m.codigo_unidade_medida, m.descricao, c.codigo_almoxarifado,
                       coalesce(' Histórico do movimento: ' || nullif(btrim(c.historico), ''), '')),
                4000)
      FROM talvo_mat.conta_corrente_estoque c
      JOIN talvo_fis.periodo_contabil p
        ON p.codigo_empresa = c.codigo_empresa AND p.situacao = 'F'
       AND c.data_saldo >= p.data_inicial AND c.data_saldo < p.data_final + interval '1 day'
      JOIN talvo_mat.material m ON m.codigo_material = c.codigo_material
     WHERE c.data_saldo >= v_ini AND c.data_saldo < v_fim
       AND c.codigo_empresa = ANY (v_permitidas)
       AND (v_empresa = 0 OR c.codigo_empresa = v_empresa)
     ORDER BY c.data_saldo, c.sequencial_material
     LIMIT v_maximo;
    GET DIAGNOSTICS v_gravadas = ROW_COUNT;
    IF v_gravadas = v_maximo AND EXISTS (
            SELECT FROM talvo_mat.conta_corrente_estoque c
              JOIN talvo_fis.periodo_contabil p
                ON p.codigo_empresa = c.codigo_empresa AND p.situacao = 'F'
               AND c.data_saldo >= p.data_inicial AND c.data_saldo < p.data_final + interval '1 day'
             WHERE c.data_saldo >= v_ini AND c.data_saldo < v_fim
               AND c.codigo_empresa = ANY (v_permitidas)
               AND (v_empresa = 0 OR c.codigo_empresa = v_empresa)
             OFFSET v_maximo) THEN
        DELETE FROM talvo_fis.inconsistencia_contabilizacao_sessao i
         WHERE i.chave_sessao = v_chave
           AND i.id = (SELECT max(j.id) FROM talvo_fis.inconsistencia_contabilizacao_sessao j WHERE j.chave_sessao = v_chave);
        INSERT INTO talvo_fis.inconsistencia_contabilizacao_sessao (chave_sessao, codigo_empresa, data, descricao_erro)
        SELECT v_chave, i.codigo_empresa, i.data,
               format('Há mais movimentos do período em períodos contábeis fechados além dos %s listados.', v_maximo - 1)
          FROM talvo_fis.inconsistencia_contabilizacao_sessao i
         WHERE i.chave_sessao = v_chave ORDER BY i.id DESC LIMIT 1;
    END IF;
END
$$;
