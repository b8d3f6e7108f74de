-- Balances of a ledger load, day by day and movement by movement, as the load's moment saw them.
--
-- A movement's balance is its material's stock after it in balance-date order: the load's opening
-- balance, plus every movement of the period dated before its day, plus those of its own day up to
-- and including it in entry order. That is the order of the stock table's daily balances and of
-- the balance chart, so the last movement of a day carries that day's closing balance, and the
-- material's last movement of the period its closing balance. A backdated movement (entered after
-- later-dated ones) counts on its own day, not where it was typed.
--
-- The day-by-day figures of a load are computed once, on the first question about them (one
-- aggregate of the load's movements), and kept with the load; each movement's balance is then its
-- day's opening plus the movements of that day up to it, so asking for a screenful costs what
-- the screenful's days hold, wherever they lie in the period.

ALTER TABLE talvo_pcp.conta_corrente_produto_selecao ADD COLUMN dias_prontos boolean NOT NULL DEFAULT false;

CREATE UNLOGGED TABLE talvo_pcp.conta_corrente_produto_dia (
    chave_sessao    text NOT NULL,
    carga           bigint NOT NULL,
    codigo_material numeric NOT NULL,
    dia             timestamp NOT NULL,
    movimentos      integer NOT NULL,
    entradas_un     numeric NOT NULL,
    entradas_kg     numeric NOT NULL,
    saidas_un       numeric NOT NULL,
    saidas_kg       numeric NOT NULL,
    saldo_un        numeric NOT NULL,  -- closing balance of the day
    saldo_kg        numeric NOT NULL,
    PRIMARY KEY (chave_sessao, carga, codigo_material, dia)
);

-- The session's load p_carga with its day-by-day figures in place. A load that is gone, or one
-- of whose movements changed since its moment, is the "changed" error, as when its rows are read.
CREATE FUNCTION talvo_pcp.conta_corrente_produto__dias(p_carga bigint)
RETURNS talvo_pcp.conta_corrente_produto_selecao
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET jit = off
AS $$
DECLARE
    v_comando bigint;  -- the load's command in this transaction (see conta_corrente_produto__comando)
    v_chave text := talvo.chave_sessao();
    s       talvo_pcp.conta_corrente_produto_selecao;
BEGIN
    SELECT x.* INTO s FROM talvo_pcp.conta_corrente_produto_selecao x
     WHERE x.chave_sessao = v_chave AND x.carga = p_carga;
    IF NOT FOUND THEN
        PERFORM talvo_pcp.conta_corrente_produto__mudou();
    END IF;
    v_comando := talvo_pcp.conta_corrente_produto__comando_de(v_chave, p_carga);
    IF EXISTS (SELECT FROM talvo_mat.conta_corrente_estoque_substituida t
                WHERE t.codigo_almoxarifado = s.codigo_almoxarifado
                  AND t.sequencial_material >= s.primeiro_sequencial AND t.sequencial_material <= s.ultimo_sequencial
                  AND (s.codigo_material = 0 OR t.codigo_material = s.codigo_material)
                  AND t.data_saldo >= s.data_inicial AND t.data_saldo < s.data_limite
                  AND CASE WHEN t.xid_substituicao = pg_current_xact_id_if_assigned()
                           -- the session's own change after the load
                           THEN v_comando IS NULL OR t.cmin::text::bigint > v_comando
                           ELSE pg_visible_in_snapshot(t.xid_versao, s.instantaneo)
                                AND NOT pg_visible_in_snapshot(t.xid_substituicao, s.instantaneo) END) THEN
        PERFORM talvo_pcp.conta_corrente_produto__mudou();
    END IF;
    IF s.dias_prontos THEN
        RETURN s;
    END IF;

    INSERT INTO talvo_pcp.conta_corrente_produto_dia
    SELECT v_chave, p_carga, g.codigo_material, g.dia, g.movimentos,
           g.entradas_un, g.entradas_kg, g.saidas_un, g.saidas_kg,
           f.saldo_anterior_un + sum(g.entradas_un - g.saidas_un) OVER w,
           f.saldo_anterior_kg + sum(g.entradas_kg - g.saidas_kg) OVER w
      FROM (SELECT c.codigo_material, c.data_saldo AS dia, count(*)::integer AS movimentos,
                   coalesce(sum(c.quantidade2) FILTER (WHERE c.operacao = 'E'), 0) AS entradas_un,
                   coalesce(sum(c.quantidade) FILTER (WHERE c.operacao = 'E'), 0) AS entradas_kg,
                   coalesce(sum(c.quantidade2) FILTER (WHERE c.operacao = 'S'), 0) AS saidas_un,
                   coalesce(sum(c.quantidade) FILTER (WHERE c.operacao = 'S'), 0) AS saidas_kg
              FROM talvo_mat.conta_corrente_estoque c
             WHERE c.codigo_almoxarifado = s.codigo_almoxarifado
               AND (s.codigo_material = 0 OR c.codigo_material = s.codigo_material)
               AND c.data_saldo >= s.data_inicial AND c.data_saldo < s.data_limite
               AND c.sequencial_material >= s.primeiro_sequencial AND c.sequencial_material <= s.ultimo_sequencial
               AND (pg_visible_in_snapshot(c.xid_versao, s.instantaneo)
                    OR (c.xid_versao = pg_current_xact_id_if_assigned() AND c.cmin::text::bigint < v_comando))
             GROUP BY c.codigo_material, c.data_saldo) g
      JOIN talvo_pcp.conta_corrente_produto_material f
        ON f.chave_sessao = v_chave AND f.carga = p_carga AND f.codigo_material = g.codigo_material
    WINDOW w AS (PARTITION BY g.codigo_material ORDER BY g.dia ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW);

    UPDATE talvo_pcp.conta_corrente_produto_selecao x SET dias_prontos = true
     WHERE x.chave_sessao = v_chave AND x.carga = p_carga;
    s.dias_prontos := true;
    RETURN s;
END
$$;

-- Balances after the movements p_sequenciais (entry numbers separated by commas) of the load
-- p_carga; numbers that are not movements of the load give no row.
CREATE FUNCTION talvo_pcp.pkg_consulta_estoque__saldos_movimentos(p_carga text, p_sequenciais text)
RETURNS TABLE (sequencial_material bigint, saldo_un numeric, saldo_kg numeric)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_comando bigint;  -- the load's command in this transaction (see conta_corrente_produto__comando)
    v_chave text := talvo.chave_sessao();
    s       talvo_pcp.conta_corrente_produto_selecao;
    v_seqs  bigint[];
BEGIN
    IF p_carga IS NULL OR p_carga !~ '^[0-9]{1,18}$' THEN
        RAISE EXCEPTION 'ORA-20012: Carga do conta corrente inválida: %.', coalesce(p_carga, 'nula');
    END IF;
    BEGIN
        v_seqs := string_to_array(regexp_replace(coalesce(p_sequenciais, ''), '\s', '', 'g'), ',')::bigint[];
    EXCEPTION WHEN invalid_text_representation THEN
        RAISE EXCEPTION 'ORA-20013: Lista de movimentações inválida.';
    END;
    s := talvo_pcp.conta_corrente_produto__dias(p_carga::bigint);
    v_comando := talvo_pcp.conta_corrente_produto__comando_de(v_chave, s.carga);
    RETURN QUERY
    SELECT v.sequencial_material,
           d.saldo_un - d.entradas_un + d.saidas_un + h.un,
           d.saldo_kg - d.entradas_kg + d.saidas_kg + h.kg
      FROM talvo_mat.conta_corrente_estoque v
      JOIN talvo_pcp.conta_corrente_produto_dia d
        ON d.chave_sessao = v_chave AND d.carga = s.carga
       AND d.codigo_material = v.codigo_material AND d.dia = v.data_saldo
     CROSS JOIN LATERAL (
        SELECT coalesce(sum(CASE WHEN c.operacao = 'E' THEN c.quantidade2 ELSE -c.quantidade2 END), 0) AS un,
               coalesce(sum(CASE WHEN c.operacao = 'E' THEN c.quantidade ELSE -c.quantidade END), 0) AS kg
          FROM talvo_mat.conta_corrente_estoque c
         WHERE c.codigo_almoxarifado = v.codigo_almoxarifado
           AND c.codigo_material = v.codigo_material
           AND c.data_saldo = v.data_saldo
           AND c.sequencial_material >= s.primeiro_sequencial
           AND c.sequencial_material <= v.sequencial_material
           AND (pg_visible_in_snapshot(c.xid_versao, s.instantaneo)
                OR (c.xid_versao = pg_current_xact_id_if_assigned() AND c.cmin::text::bigint < v_comando))) h
     WHERE v.sequencial_material = ANY (v_seqs)
       AND v.codigo_almoxarifado = s.codigo_almoxarifado
       AND (s.codigo_material = 0 OR v.codigo_material = s.codigo_material)
       AND v.sequencial_material >= s.primeiro_sequencial AND v.sequencial_material <= s.ultimo_sequencial
       AND (pg_visible_in_snapshot(v.xid_versao, s.instantaneo)
            OR (v.xid_versao = pg_current_xact_id_if_assigned() AND v.cmin::text::bigint < v_comando));
END
$$;

GRANT EXECUTE ON FUNCTION talvo_pcp.pkg_consulta_estoque__saldos_movimentos(text, text) TO talvo_user;

-- The balances after every movement of a load, kept with it the first time a criterion asks
-- for them: a ledger read on demand runs its statement again for every batch, and the window
-- over the whole load would run with it.
CREATE UNLOGGED TABLE talvo_pcp.conta_corrente_produto_saldo (
    chave_sessao        text NOT NULL,
    carga               bigint NOT NULL,
    sequencial_material bigint NOT NULL,
    saldo_unidade       numeric,
    saldo_quantidade    numeric,
    PRIMARY KEY (chave_sessao, carga, sequencial_material)
);

-- The balances after every movement of the load the statement reads (talvo.cursor_carga, as for
-- the ledger's rows), for a criterion on them: each day's opening plus the day's movements up to
-- each one, computed in one pass over the load's movements on the first call and kept; later
-- calls read what was kept, from the row a batch continues after (talvo.cursor_chave). No load
-- read: no rows.
CREATE FUNCTION talvo_pcp.pkg_consulta_estoque__saldos_carga()
RETURNS TABLE (sequencial_material bigint, saldo_unidade numeric, saldo_quantidade numeric)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET jit = off
AS $$
DECLARE
    v_comando bigint;  -- the load's command in this transaction (see conta_corrente_produto__comando)
    v_chave text := talvo.chave_sessao();
    v_carga text := nullif(current_setting('talvo.cursor_carga', true), '');
    v_desde bigint;
    s       talvo_pcp.conta_corrente_produto_selecao;
BEGIN
    IF v_carga IS NULL OR v_carga !~ '^[0-9]{1,18}$' THEN
        RETURN;
    END IF;
    -- also the "changed" error for a load whose movements changed since its moment
    s := talvo_pcp.conta_corrente_produto__dias(v_carga::bigint);
    IF NOT EXISTS (SELECT FROM talvo_pcp.conta_corrente_produto_saldo k
                    WHERE k.chave_sessao = v_chave AND k.carga = s.carga) THEN
        -- What loads that are gone left: the session's own, and those of ended sessions (never
        -- waiting on rows another transaction holds).
        DELETE FROM talvo_pcp.conta_corrente_produto_saldo k
         WHERE k.chave_sessao = v_chave
           AND NOT EXISTS (SELECT FROM talvo_pcp.conta_corrente_produto_selecao x
                            WHERE x.chave_sessao = k.chave_sessao AND x.carga = k.carga);
        DELETE FROM talvo_pcp.conta_corrente_produto_saldo k
         WHERE k.ctid = ANY (ARRAY(
                SELECT x.ctid FROM talvo_pcp.conta_corrente_produto_saldo x
                 WHERE x.chave_sessao <> v_chave
                   AND NOT EXISTS (SELECT FROM talvo.chaves_sessoes_ativas() a WHERE a = x.chave_sessao)
                   FOR UPDATE SKIP LOCKED));
        v_comando := talvo_pcp.conta_corrente_produto__comando_de(v_chave, s.carga);
        INSERT INTO talvo_pcp.conta_corrente_produto_saldo
        SELECT v_chave, s.carga, v.sequencial_material,
               d.saldo_un - d.entradas_un + d.saidas_un
                 + sum(CASE v.operacao WHEN 'E' THEN v.quantidade2 WHEN 'S' THEN -v.quantidade2 ELSE 0 END) OVER w,
               d.saldo_kg - d.entradas_kg + d.saidas_kg
                 + sum(CASE v.operacao WHEN 'E' THEN v.quantidade WHEN 'S' THEN -v.quantidade ELSE 0 END) OVER w
          FROM talvo_mat.conta_corrente_estoque v
          JOIN talvo_pcp.conta_corrente_produto_dia d
            ON d.chave_sessao = v_chave AND d.carga = s.carga
           AND d.codigo_material = v.codigo_material AND d.dia = v.data_saldo
         WHERE v.codigo_almoxarifado = s.codigo_almoxarifado
           AND (s.codigo_material = 0 OR v.codigo_material = s.codigo_material)
           AND v.data_saldo >= s.data_inicial AND v.data_saldo < s.data_limite
           AND v.sequencial_material >= s.primeiro_sequencial AND v.sequencial_material <= s.ultimo_sequencial
           AND (pg_visible_in_snapshot(v.xid_versao, s.instantaneo)
                OR (v.xid_versao = pg_current_xact_id_if_assigned() AND v.cmin::text::bigint < v_comando))
        WINDOW w AS (PARTITION BY v.codigo_material, v.data_saldo ORDER BY v.sequencial_material
                     ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW);
    END IF;
    v_desde := talvo_pcp.conta_corrente_produto__desde();
    RETURN QUERY
    SELECT k.sequencial_material, k.saldo_unidade, k.saldo_quantidade
      FROM talvo_pcp.conta_corrente_produto_saldo k
     WHERE k.chave_sessao = v_chave AND k.carga = s.carga
       AND k.sequencial_material > v_desde;
END
$$;

GRANT EXECUTE ON FUNCTION talvo_pcp.pkg_consulta_estoque__saldos_carga() TO talvo_user;

-- The day-by-day figures of the load p_carga: each material's closing balance on each day with
-- movements, and the day's entries and exits. Reads only what the load kept.
CREATE FUNCTION talvo_pcp.pkg_consulta_estoque__saldos_dias(p_carga text)
RETURNS TABLE (codigo_material numeric, dia timestamp, movimentos integer, entradas_un numeric, entradas_kg numeric,
               saidas_un numeric, saidas_kg numeric, saldo_un numeric, saldo_kg numeric)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    s talvo_pcp.conta_corrente_produto_selecao;
BEGIN
    IF p_carga IS NULL OR p_carga !~ '^[0-9]{1,18}$' THEN
        RAISE EXCEPTION 'ORA-20012: Carga do conta corrente inválida: %.', coalesce(p_carga, 'nula');
    END IF;
    s := talvo_pcp.conta_corrente_produto__dias(p_carga::bigint);
    RETURN QUERY
    SELECT d.codigo_material, d.dia, d.movimentos, d.entradas_un, d.entradas_kg, d.saidas_un, d.saidas_kg,
           d.saldo_un, d.saldo_kg
      FROM talvo_pcp.conta_corrente_produto_dia d
     WHERE d.chave_sessao = talvo.chave_sessao() AND d.carga = s.carga
     ORDER BY d.codigo_material, d.dia;
END
$$;

GRANT EXECUTE ON FUNCTION talvo_pcp.pkg_consulta_estoque__saldos_dias(text) TO talvo_user;

-- Movements of the load p_carga whose weight per piece stands more than p_tolerancia percent
-- from the weight per piece of their material's entries in the period; movements without units
-- and materials without entries count none.
CREATE FUNCTION talvo_pcp.pkg_consulta_estoque__fora_tolerancia(p_carga text, p_tolerancia text)
RETURNS numeric
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_comando bigint;  -- the load's command in this transaction (see conta_corrente_produto__comando)
    v_chave text := talvo.chave_sessao();
    s       talvo_pcp.conta_corrente_produto_selecao;
    v_tol   numeric;
BEGIN
    IF p_carga IS NULL OR p_carga !~ '^[0-9]{1,18}$' THEN
        RAISE EXCEPTION 'ORA-20012: Carga do conta corrente inválida: %.', coalesce(p_carga, 'nula');
    END IF;
    IF p_tolerancia IS NULL OR p_tolerancia !~ '^[0-9]+([.][0-9]+)?([eE][-+]?[0-9]+)?$' THEN
        RAISE EXCEPTION 'ORA-20014: Tolerância de peso inválida: %.', coalesce(left(p_tolerancia, 40), 'nula');
    END IF;
    v_tol := p_tolerancia::numeric;
    s := talvo_pcp.conta_corrente_produto__dias(p_carga::bigint);
    v_comando := talvo_pcp.conta_corrente_produto__comando_de(v_chave, s.carga);
    -- Each material's weight per piece and its margin worked out once, not once per movement.
    -- The entry numbers bound the load's movements but must not lead an index scan: the
    -- warehouse-material-date index alone reads just the material's period.
    RETURN (
        SELECT count(*)
          FROM (SELECT f.codigo_material, f.entradas_kg / f.entradas_un AS peso,
                       abs(f.entradas_kg / f.entradas_un) * v_tol / 100 AS margem
                  FROM talvo_pcp.conta_corrente_produto_material f
                 WHERE f.chave_sessao = v_chave AND f.carga = s.carga AND f.entradas_un <> 0 AND f.entradas_kg <> 0
                OFFSET 0) f
          JOIN talvo_mat.conta_corrente_estoque v ON v.codigo_material = f.codigo_material
         WHERE v.codigo_almoxarifado = s.codigo_almoxarifado
           AND (s.codigo_material = 0 OR v.codigo_material = s.codigo_material)
           AND v.data_saldo >= s.data_inicial AND v.data_saldo < s.data_limite
           AND v.sequencial_material + 0 >= s.primeiro_sequencial AND v.sequencial_material + 0 <= s.ultimo_sequencial
           AND (pg_visible_in_snapshot(v.xid_versao, s.instantaneo)
                OR (v.xid_versao = pg_current_xact_id_if_assigned() AND v.cmin::text::bigint < v_comando))
           AND v.quantidade2 <> 0
           AND abs(v.quantidade / v.quantidade2 - f.peso) > f.margem);
END
$$;

GRANT EXECUTE ON FUNCTION talvo_pcp.pkg_consulta_estoque__fora_tolerancia(text, text) TO talvo_user;

-- The load p_carga checked against the stock table: for each material whose day-by-day closing
-- balances (the ledger's, on each day with movements) differ from TALVO_MAT.SALDO_ESTOQUE in the
-- load's warehouse and period, the first day they differ with both figures (NULL where a side
-- has no balance that day). One comparison of two sets; nothing row by row.
CREATE FUNCTION talvo_pcp.pkg_consulta_estoque__confere_saldos(p_carga text)
RETURNS TABLE (codigo_material numeric, codigo_produto numeric, descricao_material varchar, dia timestamp,
               razao_un numeric, razao_kg numeric, estoque_un numeric, estoque_kg numeric)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET jit = off
AS $$
DECLARE
    v_chave text := talvo.chave_sessao();
    s       talvo_pcp.conta_corrente_produto_selecao;
BEGIN
    IF p_carga IS NULL OR p_carga !~ '^[0-9]{1,18}$' THEN
        RAISE EXCEPTION 'ORA-20012: Carga do conta corrente inválida: %.', coalesce(p_carga, 'nula');
    END IF;
    s := talvo_pcp.conta_corrente_produto__dias(p_carga::bigint);
    RETURN QUERY
    SELECT DISTINCT ON (x.m) x.m, f.codigo_produto, f.descricao_material, x.dia, x.r_un, x.r_kg, x.e_un, x.e_kg
      FROM (SELECT coalesce(d.codigo_material, e.codigo_material) AS m, coalesce(d.dia, e.data_saldo) AS dia,
                   d.saldo_un AS r_un, d.saldo_kg AS r_kg, e.saldo_un AS e_un, e.saldo_kg AS e_kg
              FROM (SELECT * FROM talvo_pcp.conta_corrente_produto_dia d
                     WHERE d.chave_sessao = v_chave AND d.carga = s.carga) d
              FULL JOIN (SELECT * FROM talvo_mat.saldo_estoque e
                          WHERE e.codigo_almoxarifado = s.codigo_almoxarifado
                            AND (s.codigo_material = 0 OR e.codigo_material = s.codigo_material)
                            AND e.data_saldo >= s.data_inicial AND e.data_saldo < s.data_limite) e
                ON e.codigo_material = d.codigo_material AND e.data_saldo = d.dia
             WHERE d.saldo_un IS DISTINCT FROM e.saldo_un OR d.saldo_kg IS DISTINCT FROM e.saldo_kg) x
      LEFT JOIN talvo_pcp.conta_corrente_produto_material f
        ON f.chave_sessao = v_chave AND f.carga = s.carga AND f.codigo_material = x.m
     ORDER BY x.m, x.dia;
END
$$;

-- How many balances the stock table holds for the load's warehouse (and material) and period.
CREATE FUNCTION talvo_pcp.pkg_consulta_estoque__saldos_estoque_periodo(p_carga text)
RETURNS numeric
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    s talvo_pcp.conta_corrente_produto_selecao;
BEGIN
    IF p_carga IS NULL OR p_carga !~ '^[0-9]{1,18}$' THEN
        RAISE EXCEPTION 'ORA-20012: Carga do conta corrente inválida: %.', coalesce(p_carga, 'nula');
    END IF;
    SELECT x.* INTO s FROM talvo_pcp.conta_corrente_produto_selecao x
     WHERE x.chave_sessao = talvo.chave_sessao() AND x.carga = p_carga::bigint;
    IF NOT FOUND THEN
        PERFORM talvo_pcp.conta_corrente_produto__mudou();
    END IF;
    RETURN (SELECT count(*) FROM talvo_mat.saldo_estoque e
             WHERE e.codigo_almoxarifado = s.codigo_almoxarifado
               AND (s.codigo_material = 0 OR e.codigo_material = s.codigo_material)
               AND e.data_saldo >= s.data_inicial AND e.data_saldo < s.data_limite);
END
$$;

GRANT EXECUTE ON FUNCTION talvo_pcp.pkg_consulta_estoque__confere_saldos(text),
    talvo_pcp.pkg_consulta_estoque__saldos_estoque_periodo(text) TO talvo_user;
