-- Monthly totals of the movements per warehouse and material, kept by the database itself.
--
-- An opening balance is the sum of every earlier movement; with years of history that sum would
-- grow with the history. These totals hold each month's entries and exits in both measures (kg or
-- unit of measure in _KG, pieces/boxes in _UN) and the value of the entries, so an opening reads
-- one row per earlier month plus the movements of the period's own month.
--
-- Exact by construction: the triggers below add each change in the same transaction as the
-- change, and only they and the rebuild write this owner-only table. A month whose
-- movements all went keeps its row with zero counts.
CREATE TABLE talvo_mat.conta_corrente_estoque_mes (
    codigo_almoxarifado  numeric(6) NOT NULL,
    codigo_material      numeric(10) NOT NULL,
    mes                  date NOT NULL,               -- first day of the month
    movimentos           bigint NOT NULL,
    entradas             bigint NOT NULL,
    -- fixed scales: a sum of these reads exactly as the same sum of the movements would
    entradas_kg          numeric(30,5) NOT NULL,
    entradas_un          numeric(30,5) NOT NULL,
    saidas_kg            numeric(30,5) NOT NULL,
    saidas_un            numeric(30,5) NOT NULL,
    valor_entradas       numeric(30,2) NOT NULL,
    PRIMARY KEY (codigo_almoxarifado, codigo_material, mes)
);

-- Postings. A posting is one single-row statement: when its key has its row, the server's guard
-- (talvo_mat.conta_corrente_estoque__mes_lancamento, erp/guarda) adds it with one UPDATE of that
-- row. Every other insert statement (many rows, or a key's first row) comes here, each of its rows
-- with the same trigger data: the call of its first row adds the statement's rows up per
-- warehouse, material and month in one upsert, keys in order, so two statements touching the same
-- keys never deadlock; and each key is written once per statement, not once per row (every write
-- of a row in one transaction leaves a version that the next write of it must step over).
-- Postings of different materials touch different rows and never wait for each other. Definer
-- rights: the writer of a movement may not read or write the totals.
-- A session keeps the plan made for the first statement it wrote; were that one a bulk load, a
-- hashed aggregate sized for it would be set up again for every later one. Sorted, the plan
-- costs the same for one row and stays fine for many.
CREATE FUNCTION talvo_mat.conta_corrente_estoque__mes_ins()
RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET enable_hashagg = off
AS $$
BEGIN
    -- the entry number is the key of the statement's rows: exactly one call is its first row's
    IF NEW.sequencial_material <> (SELECT l.sequencial_material FROM linhas l LIMIT 1) THEN
        RETURN NULL;
    END IF;
    INSERT INTO talvo_mat.conta_corrente_estoque_mes AS t
           (codigo_almoxarifado, codigo_material, mes, movimentos, entradas,
            entradas_kg, entradas_un, saidas_kg, saidas_un, valor_entradas)
    SELECT l.codigo_almoxarifado, l.codigo_material, date_trunc('month', l.data_saldo)::date,
           count(*), count(*) FILTER (WHERE l.operacao = 'E'),
           sum(CASE WHEN l.operacao = 'E' THEN l.quantidade ELSE 0 END),
           sum(CASE WHEN l.operacao = 'E' THEN l.quantidade2 ELSE 0 END),
           sum(CASE WHEN l.operacao = 'S' THEN l.quantidade ELSE 0 END),
           sum(CASE WHEN l.operacao = 'S' THEN l.quantidade2 ELSE 0 END),
           sum(CASE WHEN l.operacao = 'E' THEN l.valor_total ELSE 0 END)
      FROM linhas l
     GROUP BY 1, 2, 3
     ORDER BY 1, 2, 3
    ON CONFLICT (codigo_almoxarifado, codigo_material, mes) DO UPDATE
       SET movimentos = t.movimentos + excluded.movimentos,
           entradas = t.entradas + excluded.entradas,
           entradas_kg = t.entradas_kg + excluded.entradas_kg,
           entradas_un = t.entradas_un + excluded.entradas_un,
           saidas_kg = t.saidas_kg + excluded.saidas_kg,
           saidas_un = t.saidas_un + excluded.saidas_un,
           valor_entradas = t.valor_entradas + excluded.valor_entradas;
    RETURN NULL;
END
$$;

-- Deletes and updates (rarer, and often of many rows: a month's, a cost adjustment's): one
-- upsert per statement, as above, sorted for the same reason. Deleted rows subtract (the
-- trigger names its rows "linhas").
CREATE FUNCTION talvo_mat.conta_corrente_estoque__mes()
RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET enable_hashagg = off
AS $$
DECLARE
    s integer := -1;  -- deleted rows subtract
BEGIN
    INSERT INTO talvo_mat.conta_corrente_estoque_mes AS t
           (codigo_almoxarifado, codigo_material, mes, movimentos, entradas,
            entradas_kg, entradas_un, saidas_kg, saidas_un, valor_entradas)
    SELECT l.codigo_almoxarifado, l.codigo_material, date_trunc('month', l.data_saldo)::date,
           s * count(*), s * count(*) FILTER (WHERE l.operacao = 'E'),
           s * sum(CASE WHEN l.operacao = 'E' THEN l.quantidade ELSE 0 END),
           s * sum(CASE WHEN l.operacao = 'E' THEN l.quantidade2 ELSE 0 END),
           s * sum(CASE WHEN l.operacao = 'S' THEN l.quantidade ELSE 0 END),
           s * sum(CASE WHEN l.operacao = 'S' THEN l.quantidade2 ELSE 0 END),
           s * sum(CASE WHEN l.operacao = 'E' THEN l.valor_total ELSE 0 END)
      FROM linhas l
     GROUP BY 1, 2, 3
     ORDER BY 1, 2, 3
    ON CONFLICT (codigo_almoxarifado, codigo_material, mes) DO UPDATE
       SET movimentos = t.movimentos + excluded.movimentos,
           entradas = t.entradas + excluded.entradas,
           entradas_kg = t.entradas_kg + excluded.entradas_kg,
           entradas_un = t.entradas_un + excluded.entradas_un,
           saidas_kg = t.saidas_kg + excluded.saidas_kg,
           saidas_un = t.saidas_un + excluded.saidas_un,
           valor_entradas = t.valor_entradas + excluded.valor_entradas;
    RETURN NULL;
END
$$;

-- An update moves each row's figures from its old key to its new one (the same key, for most).
CREATE FUNCTION talvo_mat.conta_corrente_estoque__mes_upd()
RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET enable_hashagg = off
AS $$
BEGIN
    INSERT INTO talvo_mat.conta_corrente_estoque_mes AS t
           (codigo_almoxarifado, codigo_material, mes, movimentos, entradas,
            entradas_kg, entradas_un, saidas_kg, saidas_un, valor_entradas)
    SELECT d.codigo_almoxarifado, d.codigo_material, d.mes, d.movimentos, d.entradas,
           d.entradas_kg, d.entradas_un, d.saidas_kg, d.saidas_un, d.valor_entradas
      FROM (SELECT x.codigo_almoxarifado, x.codigo_material, x.mes,
                   sum(x.s) AS movimentos,
                   coalesce(sum(x.s) FILTER (WHERE x.operacao = 'E'), 0) AS entradas,
                   sum(CASE WHEN x.operacao = 'E' THEN x.s * x.quantidade ELSE 0 END) AS entradas_kg,
                   sum(CASE WHEN x.operacao = 'E' THEN x.s * x.quantidade2 ELSE 0 END) AS entradas_un,
                   sum(CASE WHEN x.operacao = 'S' THEN x.s * x.quantidade ELSE 0 END) AS saidas_kg,
                   sum(CASE WHEN x.operacao = 'S' THEN x.s * x.quantidade2 ELSE 0 END) AS saidas_un,
                   sum(CASE WHEN x.operacao = 'E' THEN x.s * x.valor_total ELSE 0 END) AS valor_entradas
              FROM (SELECT -1 AS s, o.codigo_almoxarifado, o.codigo_material,
                           date_trunc('month', o.data_saldo)::date AS mes,
                           o.operacao, o.quantidade, o.quantidade2, o.valor_total
                      FROM antigas o
                    UNION ALL
                    SELECT 1, n.codigo_almoxarifado, n.codigo_material, date_trunc('month', n.data_saldo)::date,
                           n.operacao, n.quantidade, n.quantidade2, n.valor_total
                      FROM novas n) x
             GROUP BY 1, 2, 3) d
     -- a key whose figures did not change is not written (nor locked)
     WHERE (d.movimentos, d.entradas, d.entradas_kg, d.entradas_un, d.saidas_kg, d.saidas_un, d.valor_entradas)
           IS DISTINCT FROM (0::bigint, 0::bigint, 0::numeric, 0::numeric, 0::numeric, 0::numeric, 0::numeric)
     ORDER BY 1, 2, 3
    ON CONFLICT (codigo_almoxarifado, codigo_material, mes) DO UPDATE
       SET movimentos = t.movimentos + excluded.movimentos,
           entradas = t.entradas + excluded.entradas,
           entradas_kg = t.entradas_kg + excluded.entradas_kg,
           entradas_un = t.entradas_un + excluded.entradas_un,
           saidas_kg = t.saidas_kg + excluded.saidas_kg,
           saidas_un = t.saidas_un + excluded.saidas_un,
           valor_entradas = t.valor_entradas + excluded.valor_entradas;
    RETURN NULL;
END
$$;

CREATE TRIGGER conta_corrente_estoque_mes_ins
    AFTER INSERT ON talvo_mat.conta_corrente_estoque
    REFERENCING NEW TABLE AS linhas
    FOR EACH ROW EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__mes_lancamento('talvo_mat.conta_corrente_estoque__mes_ins');
CREATE TRIGGER conta_corrente_estoque_mes_del
    AFTER DELETE ON talvo_mat.conta_corrente_estoque
    REFERENCING OLD TABLE AS linhas
    FOR EACH STATEMENT EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__mes();
CREATE TRIGGER conta_corrente_estoque_mes_upd
    AFTER UPDATE ON talvo_mat.conta_corrente_estoque
    REFERENCING OLD TABLE AS antigas NEW TABLE AS novas
    FOR EACH STATEMENT EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__mes_upd();

-- Firing a trigger needs no right on its function; naming one in a trigger does. These write the
-- totals with the owner's rights, so no one else may put them on a table of their own.

-- Emptying the movements empties the totals.
CREATE FUNCTION talvo_mat.conta_corrente_estoque__mes_esvazia()
RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    DELETE FROM talvo_mat.conta_corrente_estoque_mes;
    RETURN NULL;
END
$$;
CREATE TRIGGER conta_corrente_estoque_mes_trunc
    AFTER TRUNCATE ON talvo_mat.conta_corrente_estoque
    FOR EACH STATEMENT EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__mes_esvazia();

-- Rebuilds the totals of the months that hold any day from p_de up to before p_ate (NULL: no
-- bound) of the given warehouses (NULL: all) from the movements: the repair, and the end of a
-- bulk load that bypassed the triggers. It locks every key it rebuilds first (in key order) and
-- only then reads the movements: a posting that wrote its change to a key before has committed
-- by then and is read, one that writes it later waits and adds its change to the rebuilt figure.
-- Postings of other keys never wait for it. Under REPEATABLE READ a key changed after the
-- caller's snapshot fails to lock (a serialisation error), never a lost change.
CREATE PROCEDURE talvo_mat.conta_corrente_estoque_mes__refaz(
    p_almoxarifados numeric[], p_de timestamp, p_ate timestamp)
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET jit = off
AS $$
DECLARE
    v_de  timestamp := date_trunc('month', coalesce(p_de, '-infinity'));
    v_ate timestamp := CASE WHEN p_ate IS NULL THEN 'infinity'
                            ELSE date_trunc('month', p_ate - interval '1 day') + interval '1 month' END;
    v_alm numeric[];
    v_mat numeric[];
    v_mes date[];
BEGIN
    -- every key with movements gets a row to lock
    INSERT INTO talvo_mat.conta_corrente_estoque_mes
           (codigo_almoxarifado, codigo_material, mes, movimentos, entradas,
            entradas_kg, entradas_un, saidas_kg, saidas_un, valor_entradas)
    SELECT DISTINCT c.codigo_almoxarifado, c.codigo_material, date_trunc('month', c.data_saldo)::date, 0, 0, 0, 0, 0, 0, 0
      FROM talvo_mat.conta_corrente_estoque c
     WHERE (p_almoxarifados IS NULL OR c.codigo_almoxarifado = ANY (p_almoxarifados))
       AND c.data_saldo >= v_de AND c.data_saldo < v_ate
     ORDER BY 1, 2, 3
    ON CONFLICT DO NOTHING;

    SELECT array_agg(k.codigo_almoxarifado), array_agg(k.codigo_material), array_agg(k.mes)
      INTO v_alm, v_mat, v_mes
      FROM (SELECT t.codigo_almoxarifado, t.codigo_material, t.mes
              FROM talvo_mat.conta_corrente_estoque_mes t
             WHERE (p_almoxarifados IS NULL OR t.codigo_almoxarifado = ANY (p_almoxarifados))
               AND t.mes >= v_de AND t.mes < v_ate
             ORDER BY 1, 2, 3
               FOR UPDATE) k;
    IF v_alm IS NULL THEN
        RETURN;
    END IF;

    -- a new statement: it sees every change committed to the keys now locked
    UPDATE talvo_mat.conta_corrente_estoque_mes t
       SET movimentos = coalesce(m.movimentos, 0), entradas = coalesce(m.entradas, 0),
           entradas_kg = coalesce(m.entradas_kg, 0), entradas_un = coalesce(m.entradas_un, 0),
           saidas_kg = coalesce(m.saidas_kg, 0), saidas_un = coalesce(m.saidas_un, 0),
           valor_entradas = coalesce(m.valor_entradas, 0)
      FROM unnest(v_alm, v_mat, v_mes) k(codigo_almoxarifado, codigo_material, mes)
      LEFT JOIN (
            SELECT c.codigo_almoxarifado, c.codigo_material, date_trunc('month', c.data_saldo)::date AS mes,
                   count(*) AS movimentos, count(*) FILTER (WHERE c.operacao = 'E') AS entradas,
                   sum(CASE WHEN c.operacao = 'E' THEN c.quantidade ELSE 0 END) AS entradas_kg,
                   sum(CASE WHEN c.operacao = 'E' THEN c.quantidade2 ELSE 0 END) AS entradas_un,
                   sum(CASE WHEN c.operacao = 'S' THEN c.quantidade ELSE 0 END) AS saidas_kg,
                   sum(CASE WHEN c.operacao = 'S' THEN c.quantidade2 ELSE 0 END) AS saidas_un,
                   sum(CASE WHEN c.operacao = 'E' THEN c.valor_total ELSE 0 END) AS valor_entradas
              FROM talvo_mat.conta_corrente_estoque c
             WHERE (p_almoxarifados IS NULL OR c.codigo_almoxarifado = ANY (p_almoxarifados))
               AND c.data_saldo >= v_de AND c.data_saldo < v_ate
             GROUP BY 1, 2, 3) m
        ON m.codigo_almoxarifado = k.codigo_almoxarifado AND m.codigo_material = k.codigo_material AND m.mes = k.mes
     WHERE t.codigo_almoxarifado = k.codigo_almoxarifado AND t.codigo_material = k.codigo_material AND t.mes = k.mes;
END
$$;

-- The totals that disagree with the movements, per warehouse, material, month and figure (the
-- stored one and the movements' own): empty when the totals are exact. A month without movements
-- agrees with no row or a row of zeros. Only the caller's companies' warehouses (all, or
-- p_almoxarifado); owner rights, so a login can run it.
CREATE FUNCTION talvo_mat.confere_totais_mes(p_almoxarifado numeric DEFAULT NULL)
RETURNS TABLE (codigo_almoxarifado numeric, codigo_material numeric, mes date,
               coluna text, no_total numeric, nos_movimentos numeric)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET jit = off
AS $$
DECLARE
    v_almoxarifados numeric[];
BEGIN
    PERFORM talvo.exige_role_habilitada();
    SELECT coalesce(array_agg(a.codigo_almoxarifado), '{}') INTO v_almoxarifados
      FROM talvo_mat.almoxarifado a
     WHERE (p_almoxarifado IS NULL OR a.codigo_almoxarifado = p_almoxarifado)
       AND talvo.permissao_empresa(a.codigo_empresa) = 1;
    RETURN QUERY
    WITH m AS (
        SELECT c.codigo_almoxarifado, c.codigo_material, date_trunc('month', c.data_saldo)::date AS mes,
               count(*)::numeric AS movimentos, count(*) FILTER (WHERE c.operacao = 'E')::numeric AS entradas,
               sum(CASE WHEN c.operacao = 'E' THEN c.quantidade ELSE 0 END) AS entradas_kg,
               sum(CASE WHEN c.operacao = 'E' THEN c.quantidade2 ELSE 0 END) AS entradas_un,
               sum(CASE WHEN c.operacao = 'S' THEN c.quantidade ELSE 0 END) AS saidas_kg,
               sum(CASE WHEN c.operacao = 'S' THEN c.quantidade2 ELSE 0 END) AS saidas_un,
               sum(CASE WHEN c.operacao = 'E' THEN c.valor_total ELSE 0 END) AS valor_entradas
          FROM talvo_mat.conta_corrente_estoque c
         WHERE c.codigo_almoxarifado = ANY (v_almoxarifados)
         GROUP BY 1, 2, 3),
    t AS (
        SELECT t.codigo_almoxarifado, t.codigo_material, t.mes, t.movimentos::numeric AS movimentos,
               t.entradas::numeric AS entradas, t.entradas_kg, t.entradas_un, t.saidas_kg, t.saidas_un,
               t.valor_entradas
          FROM talvo_mat.conta_corrente_estoque_mes t
         WHERE t.codigo_almoxarifado = ANY (v_almoxarifados))
    SELECT coalesce(t.codigo_almoxarifado, m.codigo_almoxarifado), coalesce(t.codigo_material, m.codigo_material),
           coalesce(t.mes, m.mes), f.coluna, f.no_total, f.nos_movimentos
      FROM t FULL JOIN m
        ON m.codigo_almoxarifado = t.codigo_almoxarifado AND m.codigo_material = t.codigo_material AND m.mes = t.mes
     CROSS JOIN LATERAL (VALUES
            ('movimentos', coalesce(t.movimentos, 0), coalesce(m.movimentos, 0)),
            ('entradas', coalesce(t.entradas, 0), coalesce(m.entradas, 0)),
            ('entradas_kg', coalesce(t.entradas_kg, 0), coalesce(m.entradas_kg, 0)),
            ('entradas_un', coalesce(t.entradas_un, 0), coalesce(m.entradas_un, 0)),
            ('saidas_kg', coalesce(t.saidas_kg, 0), coalesce(m.saidas_kg, 0)),
            ('saidas_un', coalesce(t.saidas_un, 0), coalesce(m.saidas_un, 0)),
            ('valor_entradas', coalesce(t.valor_entradas, 0), coalesce(m.valor_entradas, 0))
         ) f(coluna, no_total, nos_movimentos)
     WHERE f.no_total <> f.nos_movimentos
     ORDER BY 1, 2, 3, 4;
END
$$;
GRANT EXECUTE ON FUNCTION talvo_mat.confere_totais_mes(numeric) TO talvo_user;

-- A database loaded before these totals existed gets them for its movements.
CALL talvo_mat.conta_corrente_estoque_mes__refaz(NULL, NULL, NULL);
