-- TALVO_PCP.PKG_CONSULTA_ESTOQUE: the product stock ledger ("conta corrente produto").
--
-- CARREGA_REGISTROS_CC_PRODUTOS records a load of the calling session (one warehouse, one
-- material or all with 0, a period) and computes what needs the whole selection: each
-- material's balances and weighted average cost, and the ledger's grand totals, with the moment
-- they describe. PPL_CONTA_CORRENTE_PRODUTO then yields the load's movements in ledger order,
-- each with its material's figures, straight from the movements as they are read, as that
-- moment saw them: nothing is copied first, so the first rows arrive before the last are read.
-- Another session never sees either.
--
-- Balances per material: opening = entries - exits before the first day; entries and exits of
-- the period; closing = opening + entries - exits. _UN sums QUANTIDADE2 (pieces/boxes), _KG sums
-- QUANTIDADE (the material's unit of measure).
-- CMP: weighted average cost of the material's entries in the warehouse, from its first
-- movement up to the last day of the period: value of the entries / their quantity. Empty (NULL)
-- when the material has no entry in the period. The same on every row of the material.
-- Grand totals: plain sums of VALOR_TOTAL, QUANTIDADE and QUANTIDADE2 over every row returned.
-- The opening and CMP read the months before the period's first month from the monthly totals
-- (talvo_mat.conta_corrente_estoque_mes), so their cost does not grow with the history.

-- One row of the ledger: the 41 columns the ledger screen reads, in its order. The movement's
-- own columns keep the table's exact types, so that the ledger function's rows need no
-- conversion and its order stays the index's.
CREATE TYPE talvo_pcp.linha_conta_corrente_produto AS (
    sequencial_material         bigint,
    data_saldo                  timestamp(0),
    quantidade                  numeric(18,5),
    quantidade2                 numeric(18,5),
    operacao                    varchar(1),
    codigo_material             numeric(10),
    valor_unitario              numeric(18,6),
    valor_total                 numeric(18,2),
    peso1                       numeric(18,5),
    peso2                       numeric(18,5),
    quantidade_digitada         numeric(18,5),
    codigo_unidade_medida       varchar(3),
    codigo_unidade_digitada     varchar(3),
    descricao_material          varchar(100),
    especie                     varchar(5),
    documento                   varchar(20),
    codigo_almoxarifado         numeric(6),
    codigo_empresa              numeric(4),
    descricao_tipo_movimentacao varchar(60),
    data_digitacao              timestamp(0),
    usuario                     varchar(30),
    nome_terminal               varchar(60),
    codigo_objeto_custo         numeric(6),
    descricao_objeto_custo      varchar(60),
    desc_historico              varchar(4000),
    codigo_produto              numeric(10),
    descricao_produto           varchar(100),
    menor_data_saldo            timestamp(0),
    maior_data_saldo            timestamp(0),
    valor_total_geral           numeric,
    quantidade_geral            numeric,
    quantidade2_geral           numeric,
    cmp                         numeric,
    saldo_anterior_un           numeric,
    saldo_anterior_kg           numeric,
    entradas_un                 numeric,
    entradas_kg                 numeric,
    saidas_un                   numeric,
    saidas_kg                   numeric,
    saldo_atual_un              numeric,
    saldo_atual_kg              numeric,
    -- the movement's weight per piece (QUANTIDADE / QUANTIDADE2), and how far it stands, in
    -- percent, from the weight per piece of its material's entries in the period
    peso_unidade                numeric,
    desvio_peso                 numeric
);

-- Per-session state, owner-only (the package reads and writes it with its owner's rights, keyed by
-- the session): each load of the session (a few at a time, so two ledger windows on one session
-- keep their own) with its selection, the moment it was computed and its grand totals, and the
-- figures of each material of that load. Unlogged: it lives no longer than the session.
CREATE SEQUENCE talvo_pcp.seq_conta_corrente_produto_carga;

CREATE UNLOGGED TABLE talvo_pcp.conta_corrente_produto_selecao (
    chave_sessao        text NOT NULL,
    carga               bigint NOT NULL,
    criada_em           timestamptz NOT NULL DEFAULT pg_catalog.clock_timestamp(),
    codigo_almoxarifado numeric NOT NULL,
    codigo_material     numeric,              -- 0: every material; NULL: none
    data_inicial        timestamp NOT NULL,   -- the period: first day
    data_limite         timestamp NOT NULL,   -- and first instant after the last day
    primeiro_sequencial bigint,               -- the lowest and highest entry numbers of the rows
    ultimo_sequencial   bigint,
    instantaneo         pg_snapshot NOT NULL, -- the moment the figures describe
    -- the transaction that took that moment: its own writes up to the load are part of it
    xid_carga           xid8 NOT NULL DEFAULT pg_current_xact_id(),
    comando_carga       bigint,               -- and the command in it (the row's cmin moves when it is updated)
    valor_total_geral   numeric NOT NULL,
    quantidade_geral    numeric NOT NULL,
    quantidade2_geral   numeric NOT NULL,
    PRIMARY KEY (chave_sessao, carga)
);

CREATE UNLOGGED TABLE talvo_pcp.conta_corrente_produto_material (
    chave_sessao          text NOT NULL,
    carga                 bigint NOT NULL,
    codigo_material       numeric NOT NULL,
    codigo_unidade_medida varchar(3),
    descricao_material    varchar(100),
    codigo_produto        numeric(10),
    descricao_produto     varchar(100),
    menor_data_saldo      timestamp(0),
    maior_data_saldo      timestamp(0),
    cmp                   numeric,
    saldo_anterior_un     numeric,
    saldo_anterior_kg     numeric,
    entradas_un           numeric,
    entradas_kg           numeric,
    saidas_un             numeric,
    saidas_kg             numeric,
    -- the material's share of the grand totals
    valor_total           numeric,
    quantidade            numeric,
    quantidade2           numeric,
    primeiro_sequencial   bigint,
    ultimo_sequencial     bigint,
    -- worked out once here rather than on each of the material's rows
    saldo_atual_un        numeric,
    saldo_atual_kg        numeric,
    peso_medio_entrada    numeric,               -- entries' weight per piece; NULL when none or 0
    PRIMARY KEY (chave_sessao, carga, codigo_material)
);

-- Loads a session keeps: one per ledger window it may have open.
CREATE FUNCTION talvo_pcp.conta_corrente_produto__cargas_mantidas()
RETURNS integer LANGUAGE sql IMMUTABLE RETURN 8;

-- Clean-up before a load: the session's loads beyond the few it keeps, what ended sessions
-- left, and the replaced movement versions no load can still need. It never waits: rows that
-- another transaction holds are left for a later load.
CREATE PROCEDURE talvo_pcp.conta_corrente_produto__limpa(p_chave text)
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_velhas bigint[];
BEGIN
    SELECT array_agg(s.carga) INTO v_velhas
      FROM (SELECT s.carga FROM talvo_pcp.conta_corrente_produto_selecao s
             WHERE s.chave_sessao = p_chave
             ORDER BY s.carga DESC OFFSET talvo_pcp.conta_corrente_produto__cargas_mantidas() - 1) s;
    IF v_velhas IS NOT NULL THEN
        DELETE FROM talvo_pcp.conta_corrente_produto_material m
         WHERE m.chave_sessao = p_chave AND m.carga = ANY (v_velhas);
        DELETE FROM talvo_pcp.conta_corrente_produto_dia d
         WHERE d.chave_sessao = p_chave AND d.carga = ANY (v_velhas);
        DELETE FROM talvo_pcp.conta_corrente_produto_selecao s
         WHERE s.chave_sessao = p_chave AND s.carga = ANY (v_velhas);
    END IF;

    DELETE FROM talvo_pcp.conta_corrente_produto_material m
     WHERE m.ctid = ANY (ARRAY(
            SELECT x.ctid FROM talvo_pcp.conta_corrente_produto_material x
             WHERE x.chave_sessao <> p_chave
               AND NOT EXISTS (SELECT FROM talvo.chaves_sessoes_ativas() k WHERE k = x.chave_sessao)
               FOR UPDATE SKIP LOCKED));
    DELETE FROM talvo_pcp.conta_corrente_produto_dia d
     WHERE d.ctid = ANY (ARRAY(
            SELECT x.ctid FROM talvo_pcp.conta_corrente_produto_dia x
             WHERE x.chave_sessao <> p_chave
               AND NOT EXISTS (SELECT FROM talvo.chaves_sessoes_ativas() k WHERE k = x.chave_sessao)
               FOR UPDATE SKIP LOCKED));
    DELETE FROM talvo_pcp.conta_corrente_produto_selecao s
     WHERE s.ctid = ANY (ARRAY(
            SELECT x.ctid FROM talvo_pcp.conta_corrente_produto_selecao x
             WHERE x.chave_sessao <> p_chave
               AND NOT EXISTS (SELECT FROM talvo.chaves_sessoes_ativas() k WHERE k = x.chave_sessao)
               FOR UPDATE SKIP LOCKED));

    -- A replaced version matters only to a load whose moment did not see it replaced; a load
    -- is computed in seconds, so a day's margin covers one being computed right now. The
    -- statement's time, not the clock's, so that the bound is an index condition.
    DELETE FROM talvo_mat.conta_corrente_estoque_substituida t
     WHERE t.ctid = ANY (ARRAY(
            SELECT x.ctid FROM talvo_mat.conta_corrente_estoque_substituida x
             WHERE x.substituida_em < pg_catalog.statement_timestamp() - interval '1 day'
               AND NOT EXISTS (SELECT FROM talvo_pcp.conta_corrente_produto_selecao s
                                WHERE s.codigo_almoxarifado = x.codigo_almoxarifado
                                  AND NOT pg_visible_in_snapshot(x.xid_substituicao, s.instantaneo))
               FOR UPDATE SKIP LOCKED));
END
$$;

CREATE PROCEDURE talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(
    p_codigo_almoxarifado numeric,
    p_codigo_material     numeric,
    p_data_inicial        timestamp,
    p_data_final          timestamp)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET plan_cache_mode = force_custom_plan
SET jit = off
AS $$
DECLARE
    v_ini        timestamp;
    v_fim        timestamp;   -- first instant after the last day
    v_mes        date;        -- first day of the first day's month
    v_empresa    numeric;
    v_chave      text := talvo.chave_sessao();
    v_carga      bigint;
    v_material   numeric := p_codigo_material;
    v_por_material boolean;   -- a whole warehouse's period read material by material
BEGIN
    IF p_codigo_almoxarifado IS NULL THEN
        RAISE EXCEPTION 'ORA-20001: Informe o almoxarifado para carregar o conta corrente do produto.';
    END IF;
    IF p_data_inicial IS NULL OR p_data_final IS NULL THEN
        RAISE EXCEPTION 'ORA-20002: Informe a data inicial e a data final do período.';
    END IF;
    v_ini := date_trunc('day', p_data_inicial);
    v_fim := date_trunc('day', p_data_final) + interval '1 day';
    IF v_ini >= v_fim THEN
        RAISE EXCEPTION 'ORA-20003: Período inválido: a data inicial (%) é posterior à data final (%).',
              to_char(p_data_inicial, 'DD/MM/YYYY'), to_char(p_data_final, 'DD/MM/YYYY');
    END IF;
    v_mes := date_trunc('month', v_ini)::date;
    SELECT a.codigo_empresa INTO v_empresa
      FROM talvo_mat.almoxarifado a WHERE a.codigo_almoxarifado = p_codigo_almoxarifado;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-20004: Almoxarifado % não cadastrado.', p_codigo_almoxarifado;
    END IF;
    IF talvo.permissao_empresa(v_empresa) <> 1 THEN
        RAISE EXCEPTION 'ORA-20005: O usuário % não tem permissão para a empresa % do almoxarifado %.',
              upper(session_user), v_empresa, p_codigo_almoxarifado;
    END IF;

    CALL talvo_pcp.conta_corrente_produto__limpa(v_chave);
    v_carga := nextval('talvo_pcp.seq_conta_corrente_produto_carga');

    -- No index orders a warehouse's movements by date alone, so a whole warehouse's period is
    -- read either in one pass over the table, or material by material from the warehouse's and
    -- material's index, which reads only the period's rows whatever lies before it. One pass
    -- pays for the whole table (every warehouse, every year): it is for a period holding much
    -- of it. The totals say roughly how many rows the period holds; only the plan rests on
    -- that figure, never a result.
    IF v_material = 0 THEN
        SELECT coalesce(sum(t.movimentos), 0) * 2 < max(r.reltuples) INTO v_por_material
          FROM pg_class r
          LEFT JOIN talvo_mat.conta_corrente_estoque_mes t
            ON t.codigo_almoxarifado = p_codigo_almoxarifado AND t.mes >= v_mes AND t.mes < v_fim
         WHERE r.oid = 'talvo_mat.conta_corrente_estoque'::regclass;
    END IF;
    v_por_material := coalesce(v_por_material, false);

    -- Figures per material (period entries and exits, first and last balance date, opening
    -- balance, the weighted average cost of the entries up to the last day) and the grand
    -- totals, with the moment they describe: one statement, so one snapshot for all of it, the
    -- monthly totals included. Whatever lies before the period's first month comes from those
    -- totals; the movements from that month's first day on are read once and grouped by
    -- material and day (the plan is made for the call's own values: one material's rows by its
    -- index; a whole warehouse's material by material, its materials found by one index step
    -- each, or in one pass over the table, as chosen above; the branch not chosen is planned
    -- away). The load keeps each day's closing balance, from which each movement's balance is
    -- found without reading the rest.
    WITH RECURSIVE materiais_almoxarifado (codigo_material) AS (
                SELECT min(c.codigo_material) FROM talvo_mat.conta_corrente_estoque c
                 WHERE c.codigo_almoxarifado = p_codigo_almoxarifado
                UNION ALL
                SELECT (SELECT min(c.codigo_material) FROM talvo_mat.conta_corrente_estoque c
                         WHERE c.codigo_almoxarifado = p_codigo_almoxarifado AND c.codigo_material > k.codigo_material)
                  FROM materiais_almoxarifado k WHERE k.codigo_material IS NOT NULL),
         movimentos AS (
                SELECT c.codigo_material, c.data_saldo, c.operacao, c.quantidade, c.quantidade2, c.valor_total,
                       c.sequencial_material
                  FROM materiais_almoxarifado k
                 CROSS JOIN LATERAL (
                        SELECT c.* FROM talvo_mat.conta_corrente_estoque c
                         WHERE c.codigo_almoxarifado = p_codigo_almoxarifado
                           AND c.codigo_material = k.codigo_material
                           AND c.data_saldo >= v_mes AND c.data_saldo < v_fim
                        OFFSET 0) c   -- kept a walk of that index per material, never joined as a whole
                 WHERE v_por_material
                UNION ALL
                SELECT c.codigo_material, c.data_saldo, c.operacao, c.quantidade, c.quantidade2, c.valor_total,
                       c.sequencial_material
                  FROM talvo_mat.conta_corrente_estoque c
                 WHERE NOT v_por_material
                   AND c.codigo_almoxarifado = p_codigo_almoxarifado
                   AND (v_material = 0 OR c.codigo_material = v_material)
                   AND c.data_saldo >= v_mes AND c.data_saldo < v_fim),
         g AS (
                SELECT c.codigo_material, c.data_saldo AS dia,
                       coalesce(sum(c.quantidade2) FILTER (WHERE c.operacao = 'E'), 0) AS e_un,
                       coalesce(sum(c.quantidade) FILTER (WHERE c.operacao = 'E'), 0) AS e_kg,
                       coalesce(sum(c.quantidade2) FILTER (WHERE c.operacao = 'S'), 0) AS s_un,
                       coalesce(sum(c.quantidade) FILTER (WHERE c.operacao = 'S'), 0) AS s_kg,
                       count(*) AS n,
                       count(*) FILTER (WHERE c.operacao = 'E') AS n_e,
                       sum(c.valor_total) FILTER (WHERE c.operacao = 'E') AS v_e,
                       sum(c.quantidade) FILTER (WHERE c.operacao = 'E') AS q_e,
                       sum(c.valor_total) AS vt,
                       min(c.sequencial_material) AS s_min,
                       max(c.sequencial_material) AS s_max
                  FROM movimentos c
                 GROUP BY c.codigo_material, c.data_saldo),
         c AS (
            SELECT x.*,
                   coalesce(h.saldo_anterior_un, 0) + x.anterior_un AS saldo_anterior_un,
                   coalesce(h.saldo_anterior_kg, 0) + x.anterior_kg AS saldo_anterior_kg,
                   coalesce(h.valor_entradas, 0) + x.valor_entradas_mes AS valor_entradas,
                   coalesce(h.qtd_entradas, 0) + x.qtd_entradas_mes AS qtd_entradas
              FROM (SELECT g.codigo_material,
                           coalesce(sum(g.e_un) FILTER (WHERE g.dia >= v_ini), 0) AS entradas_un,
                           coalesce(sum(g.e_kg) FILTER (WHERE g.dia >= v_ini), 0) AS entradas_kg,
                           coalesce(sum(g.s_un) FILTER (WHERE g.dia >= v_ini), 0) AS saidas_un,
                           coalesce(sum(g.s_kg) FILTER (WHERE g.dia >= v_ini), 0) AS saidas_kg,
                           min(g.dia) FILTER (WHERE g.dia >= v_ini) AS menor_data_saldo,
                           max(g.dia) FILTER (WHERE g.dia >= v_ini) AS maior_data_saldo,
                           coalesce(sum(g.e_un - g.s_un) FILTER (WHERE g.dia < v_ini), 0) AS anterior_un,
                           coalesce(sum(g.e_kg - g.s_kg) FILTER (WHERE g.dia < v_ini), 0) AS anterior_kg,
                           coalesce(sum(g.n) FILTER (WHERE g.dia >= v_ini), 0) AS linhas_periodo,
                           coalesce(sum(g.n_e) FILTER (WHERE g.dia >= v_ini), 0) AS entradas_periodo,
                           sum(g.v_e) AS valor_entradas_mes,
                           sum(g.q_e) AS qtd_entradas_mes,
                           sum(g.vt) FILTER (WHERE g.dia >= v_ini) AS valor_total,
                           -- every movement is an entry or an exit
                           sum(g.e_kg + g.s_kg) FILTER (WHERE g.dia >= v_ini) AS quantidade,
                           sum(g.e_un + g.s_un) FILTER (WHERE g.dia >= v_ini) AS quantidade2,
                           min(g.s_min) FILTER (WHERE g.dia >= v_ini) AS primeiro_sequencial,
                           max(g.s_max) FILTER (WHERE g.dia >= v_ini) AS ultimo_sequencial
                      FROM g GROUP BY g.codigo_material) x
             -- earlier months: months without movements left (their rows hold zeros) add nothing
             CROSS JOIN LATERAL (
                SELECT sum(t.entradas_un - t.saidas_un) AS saldo_anterior_un,
                       sum(t.entradas_kg - t.saidas_kg) AS saldo_anterior_kg,
                       sum(t.valor_entradas) AS valor_entradas,
                       sum(t.entradas_kg) AS qtd_entradas
                  FROM talvo_mat.conta_corrente_estoque_mes t
                 WHERE t.codigo_almoxarifado = p_codigo_almoxarifado
                   AND t.codigo_material = x.codigo_material
                   AND t.mes < v_mes AND t.movimentos > 0) h
            -- only materials with rows in the period appear in the ledger
             WHERE x.linhas_periodo > 0),
         dias AS (
            INSERT INTO talvo_pcp.conta_corrente_produto_dia
            SELECT v_chave, v_carga, g.codigo_material, g.dia, g.n, g.e_un, g.e_kg, g.s_un, g.s_kg,
                   c.saldo_anterior_un + sum(g.e_un - g.s_un) OVER w,
                   c.saldo_anterior_kg + sum(g.e_kg - g.s_kg) OVER w
              FROM g JOIN c ON c.codigo_material = g.codigo_material
             WHERE g.dia >= v_ini
            WINDOW w AS (PARTITION BY g.codigo_material ORDER BY g.dia ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)),
         materiais AS (
            INSERT INTO talvo_pcp.conta_corrente_produto_material
            SELECT v_chave, v_carga, c.codigo_material, m.codigo_unidade_medida, m.descricao, p.codigo_produto, p.descricao,
                   c.menor_data_saldo, c.maior_data_saldo,
                   CASE WHEN c.entradas_periodo > 0 THEN round(c.valor_entradas / nullif(c.qtd_entradas, 0), 6) END,
                   c.saldo_anterior_un, c.saldo_anterior_kg, c.entradas_un, c.entradas_kg, c.saidas_un, c.saidas_kg,
                   c.valor_total, c.quantidade, c.quantidade2, c.primeiro_sequencial, c.ultimo_sequencial,
                   c.saldo_anterior_un + c.entradas_un - c.saidas_un, c.saldo_anterior_kg + c.entradas_kg - c.saidas_kg,
                   nullif(c.entradas_kg / nullif(c.entradas_un, 0), 0)
              FROM c
              JOIN talvo_mat.material m ON m.codigo_material = c.codigo_material
              LEFT JOIN (SELECT DISTINCT ON (pr.codigo_material) pr.codigo_material, pr.codigo_produto, pr.descricao
                           FROM talvo_ven.produto pr
                          ORDER BY pr.codigo_material, pr.codigo_produto) p ON p.codigo_material = c.codigo_material
            RETURNING valor_total, quantidade, quantidade2, primeiro_sequencial, ultimo_sequencial)
    INSERT INTO talvo_pcp.conta_corrente_produto_selecao
           (chave_sessao, carga, codigo_almoxarifado, codigo_material, data_inicial, data_limite,
            primeiro_sequencial, ultimo_sequencial, instantaneo, valor_total_geral, quantidade_geral, quantidade2_geral,
            dias_prontos)
    SELECT v_chave, v_carga, p_codigo_almoxarifado, v_material, v_ini, v_fim,
           min(m.primeiro_sequencial), max(m.ultimo_sequencial), pg_current_snapshot(),
           coalesce(sum(m.valor_total), 0), coalesce(sum(m.quantidade), 0), coalesce(sum(m.quantidade2), 0), true
      FROM materiais m;
    UPDATE talvo_pcp.conta_corrente_produto_selecao s SET comando_carga = s.cmin::text::bigint
     WHERE s.chave_sessao = v_chave AND s.carga = v_carga;

    -- The session's ledger from now on (a data set already open keeps reading its own).
    PERFORM set_config('talvo.cursor_carga', v_carga::text, false);
END
$$;

-- The load a statement reads: the one named by talvo.cursor_carga (the load a data set opened
-- on, else the session's last), NULL when the session prepared none. A load that is gone
-- (rolled back with the host's transaction, or replaced by later ones) is an error, never an
-- empty ledger.
CREATE FUNCTION talvo_pcp.conta_corrente_produto__selecao()
RETURNS talvo_pcp.conta_corrente_produto_selecao
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_carga text := nullif(current_setting('talvo.cursor_carga', true), '');
    v_sel   talvo_pcp.conta_corrente_produto_selecao;
BEGIN
    IF v_carga IS NULL THEN
        RETURN NULL;
    END IF;
    SELECT s.* INTO v_sel FROM talvo_pcp.conta_corrente_produto_selecao s
     WHERE s.chave_sessao = talvo.chave_sessao() AND s.carga = v_carga::bigint;
    IF NOT FOUND THEN
        PERFORM talvo_pcp.conta_corrente_produto__mudou();
    END IF;
    RETURN v_sel;
END
$$;

-- Volatile: an immutable function that raises could be folded while a statement is planned.
CREATE FUNCTION talvo_pcp.conta_corrente_produto__mudou()
RETURNS boolean
LANGUAGE plpgsql VOLATILE
AS $$
BEGIN
    RAISE EXCEPTION 'ORA-20011: Os dados da consulta mudaram no banco desde que ela foi aberta. Carregue-a novamente.';
END
$$;

-- Where a statement of the load starts: after the entry number in talvo.cursor_chave (the last
-- row a data set holds), else just before the load's first row.
CREATE FUNCTION talvo_pcp.conta_corrente_produto__desde()
RETURNS bigint
LANGUAGE sql STABLE PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT greatest(floor(nullif(current_setting('talvo.cursor_chave', true), '')::numeric)::bigint,
                    (talvo_pcp.conta_corrente_produto__selecao()).primeiro_sequencial - 1)
$$;

-- The command of the session's open transaction that took the load's moment, when the load was
-- taken in that transaction (its writes before that command are part of the load, later ones
-- are not); NULL otherwise.
CREATE FUNCTION talvo_pcp.conta_corrente_produto__comando_de(p_chave text, p_carga bigint)
RETURNS bigint
LANGUAGE sql STABLE PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT s.comando_carga FROM talvo_pcp.conta_corrente_produto_selecao s
     WHERE s.chave_sessao = p_chave AND s.carga = p_carga
       AND s.xid_carga = pg_current_xact_id_if_assigned()
$$;
-- ... of the load the statement reads.
CREATE FUNCTION talvo_pcp.conta_corrente_produto__comando()
RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT talvo_pcp.conta_corrente_produto__comando_de(talvo.chave_sessao(),
                                                         (talvo_pcp.conta_corrente_produto__selecao()).carga)
$$;

-- True, unless a movement that the load's moment saw, in the load's selection after the
-- statement's start, has been changed or deleted since: then the "changed" error.
CREATE FUNCTION talvo_pcp.conta_corrente_produto__confere()
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    s     talvo_pcp.conta_corrente_produto_selecao := talvo_pcp.conta_corrente_produto__selecao();
    desde bigint := talvo_pcp.conta_corrente_produto__desde();
    proprio xid8 := pg_current_xact_id_if_assigned();
    comando bigint := talvo_pcp.conta_corrente_produto__comando();
BEGIN
    IF s IS NULL THEN
        RETURN true;
    END IF;
    IF EXISTS (SELECT FROM talvo_mat.conta_corrente_estoque_substituida t
                WHERE t.codigo_almoxarifado = s.codigo_almoxarifado
                  AND t.sequencial_material > desde AND t.sequencial_material <= s.ultimo_sequencial
                  AND (s.codigo_material = 0 OR t.codigo_material = s.codigo_material)
                  AND t.data_saldo >= s.data_inicial AND t.data_saldo < s.data_limite
                  AND CASE WHEN t.xid_substituicao = proprio
                           -- the session's own change after the load (or in a later transaction
                           -- than the load's): the load may have held that row
                           THEN comando IS NULL OR t.cmin::text::bigint > comando
                           ELSE pg_visible_in_snapshot(t.xid_versao, s.instantaneo)
                                AND NOT pg_visible_in_snapshot(t.xid_substituicao, s.instantaneo) END) THEN
        PERFORM talvo_pcp.conta_corrente_produto__mudou();
    END IF;
    RETURN true;
END
$$;

-- Twin for the access layer's float8 binds (see talvo.pkg_talvo__set_empresa).
CREATE PROCEDURE talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(
    p_codigo_almoxarifado double precision,
    p_codigo_material     double precision,
    p_data_inicial        timestamp,
    p_data_final          timestamp)
LANGUAGE sql
AS $$
    CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(
        p_codigo_almoxarifado::numeric, p_codigo_material::numeric, p_data_inicial, p_data_final)
$$;

-- The rows of a load, read from the movements as they are asked for: one index scan in entry
-- order, bounded by the warehouse (and the material, for a one-product load) and by the load's
-- entry numbers, from where the data set left off; each row joined with its material's figures.
-- The load's moment decides what is shown: a movement posted after it is not part of the load,
-- one changed or deleted since (and not yet read) ends the statement with the "changed" error.
-- The bounds are scalar subqueries, run once per statement. A view keeps the owner's rights over
-- the owner-only tables while the function below stays plain SQL that the planner inlines: a
-- function scan would build the whole result before handing out its first row.
-- Per row, only what keeps the stream in entry order whatever the planner guesses of a load's
-- size (it cannot know it when it plans): in a whole warehouse, the material's figures looked up
-- for each movement; in a one-product load, its one material's figures read once per statement
-- (looked up again for every row, they cost more than the rest of the row); and the two small
-- name tables as one map each, built once per statement.
CREATE VIEW talvo_pcp.conta_corrente_produto_linhas WITH (security_barrier) AS
-- the load, looked up once
WITH carga AS MATERIALIZED (SELECT talvo_pcp.conta_corrente_produto__selecao() AS s),
     figuras_produto AS MATERIALIZED (
        SELECT f.* FROM talvo_pcp.conta_corrente_produto_material f
         WHERE f.chave_sessao = (SELECT talvo.chave_sessao())
           AND f.carga = (SELECT (c.s).carga FROM carga c)
           AND f.codigo_material = (SELECT (c.s).codigo_material FROM carga c))
SELECT v.sequencial_material,
       v.data_saldo,
       v.quantidade,
       v.quantidade2,
       v.operacao,
       v.codigo_material,
       v.valor_unitario,
       v.valor_total,
       v.peso1,
       v.peso2,
       v.quantidade_digitada,
       v.codigo_unidade_medida,
       v.codigo_unidade_digitada,
       v.descricao_material,
       v.especie,
       v.documento,
       v.codigo_almoxarifado,
       v.codigo_empresa,
       ((SELECT jsonb_object_agg(t.codigo_tipo_movimentacao::text, t.descricao) FROM talvo_mat.tipo_movimentacao t)
           ->> v.codigo_tipo_movimentacao::text)::varchar(60) AS descricao_tipo_movimentacao,
       v.data_digitacao,
       v.usuario,
       v.nome_terminal,
       v.codigo_objeto_custo,
       ((SELECT jsonb_object_agg(o.codigo_objeto_custo::text, o.descricao) FROM talvo_mat.objeto_custo o)
           ->> v.codigo_objeto_custo::text)::varchar(60) AS descricao_objeto_custo,
       v.historico AS desc_historico,
       v.codigo_produto,
       v.descricao_produto,
       v.menor_data_saldo,
       v.maior_data_saldo,
       (SELECT (c.s).valor_total_geral FROM carga c) AS valor_total_geral,
       (SELECT (c.s).quantidade_geral FROM carga c) AS quantidade_geral,
       (SELECT (c.s).quantidade2_geral FROM carga c) AS quantidade2_geral,
       v.cmp,
       v.saldo_anterior_un,
       v.saldo_anterior_kg,
       v.entradas_un,
       v.entradas_kg,
       v.saidas_un,
       v.saidas_kg,
       v.saldo_atual_un,
       v.saldo_atual_kg,
       v.quantidade / nullif(v.quantidade2, 0) AS peso_unidade,
       round(abs(v.quantidade / nullif(v.quantidade2, 0) / v.peso_medio_entrada - 1) * 100, 2) AS desvio_peso
  FROM ((SELECT v.*, v.cmin AS comando_versao,
                 f.codigo_unidade_medida, f.descricao_material, f.codigo_produto, f.descricao_produto, f.menor_data_saldo,
                 f.maior_data_saldo, f.cmp, f.saldo_anterior_un, f.saldo_anterior_kg, f.entradas_un,
                 f.entradas_kg, f.saidas_un, f.saidas_kg, f.saldo_atual_un, f.saldo_atual_kg,
                 f.peso_medio_entrada
            FROM talvo_mat.conta_corrente_estoque v
           CROSS JOIN LATERAL (SELECT f.* FROM talvo_pcp.conta_corrente_produto_material f
                                WHERE f.chave_sessao = (SELECT talvo.chave_sessao())
                                  AND f.carga = (SELECT (c.s).carga FROM carga c)
                                  AND f.codigo_material = v.codigo_material
                               OFFSET 0) f
          WHERE (SELECT (c.s).codigo_material FROM carga c) = 0
            AND v.codigo_almoxarifado = (SELECT (c.s).codigo_almoxarifado FROM carga c)
            AND v.sequencial_material > (SELECT talvo_pcp.conta_corrente_produto__desde())
            AND v.sequencial_material <= (SELECT (c.s).ultimo_sequencial FROM carga c)
          ORDER BY v.sequencial_material)
        UNION ALL
        (SELECT v.*, v.cmin AS comando_versao,
                 f.codigo_unidade_medida, f.descricao_material, f.codigo_produto, f.descricao_produto, f.menor_data_saldo,
                 f.maior_data_saldo, f.cmp, f.saldo_anterior_un, f.saldo_anterior_kg, f.entradas_un,
                 f.entradas_kg, f.saidas_un, f.saidas_kg, f.saldo_atual_un, f.saldo_atual_kg,
                 f.peso_medio_entrada
           FROM talvo_mat.conta_corrente_estoque v
          CROSS JOIN figuras_produto f
          WHERE (SELECT (c.s).codigo_material FROM carga c) <> 0
            AND v.codigo_almoxarifado = (SELECT (c.s).codigo_almoxarifado FROM carga c)
            AND v.codigo_material = (SELECT (c.s).codigo_material FROM carga c)
            AND v.sequencial_material > (SELECT talvo_pcp.conta_corrente_produto__desde())
            AND v.sequencial_material <= (SELECT (c.s).ultimo_sequencial FROM carga c)
          ORDER BY v.sequencial_material)) v
 WHERE (SELECT talvo_pcp.conta_corrente_produto__confere())
   -- in the period, and as the load's moment saw it
   AND CASE WHEN v.data_saldo < (SELECT (c.s).data_inicial FROM carga c)
              OR v.data_saldo >= (SELECT (c.s).data_limite FROM carga c)
            THEN false
            ELSE pg_visible_in_snapshot(v.xid_versao, (SELECT (c.s).instantaneo FROM carga c))
                 -- the session's own writes up to the load are part of it, later ones are not
                 OR (v.xid_versao = (SELECT pg_current_xact_id_if_assigned())
                     AND v.comando_versao::text::bigint < (SELECT talvo_pcp.conta_corrente_produto__comando()))
       END
 ORDER BY v.sequencial_material;

-- Plain SQL, no SECURITY DEFINER and no SET: so the planner inlines it into the caller's query
-- and the rows stream. Nothing prepared yet in this session: an empty ledger.
CREATE FUNCTION talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()
RETURNS SETOF talvo_pcp.linha_conta_corrente_produto
LANGUAGE sql STABLE
AS $$
    SELECT l.* FROM talvo_pcp.conta_corrente_produto_linhas l ORDER BY l.sequencial_material
$$;

GRANT EXECUTE ON FUNCTION talvo_mat.conta_corrente_estoque__versao() TO talvo_user;
-- The ledger view's functions run in the caller's query; they reach only the caller's own loads.
GRANT EXECUTE ON FUNCTION talvo_pcp.conta_corrente_produto__selecao(), talvo_pcp.conta_corrente_produto__desde(),
    talvo_pcp.conta_corrente_produto__comando(),
    talvo_pcp.conta_corrente_produto__confere(), talvo_pcp.conta_corrente_produto__mudou() TO talvo_user;
